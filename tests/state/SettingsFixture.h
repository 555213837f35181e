// A settings file in a temporary folder, written in Windows-1250 from UTF-8 text.
#pragma once

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "Cp1250.h"
#include "Dekl.h"
#include "TempDir.h"

class SettingsFile : public ::testing::Test {
  protected:
    dxtest::TempDir dir;
    std::filesystem::path file = dir / "W_dx610.ini";

    void Write(const std::string& utf8) { dxtest::WriteFile(file, dx::Utf8ToCp1250(utf8)); }
    std::string Read() const { return dx::Cp1250ToUtf8(dxtest::ReadFile(file)); }

    dx::TData Loaded() {
        dx::TData d;
        dx::SetDefaults(&d);
        dx::LoadSettings(&d, file);
        return d;
    }
};
