// Each test starts with the fake driver libraries on the loader path, an empty script
// and no library bound; it ends with whatever it bound released.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "DriverApi.h"
#include "FakeScript.h"
#include "InterfaceKind.h"
#include "Rxxx738.h"

class FakeDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::UseFakeDrivers();
    }
    void TearDown() override { dx::UnloadDriver(); }

    // True while the fake library of that variant and prefix is in the process.
    static bool Loaded(const std::string& variant, const std::string& prefix) {
        const std::string path =
            std::string(DX_FAKE_DRIVER_DIR) + "/" + variant + "/lib" + prefix + ".so";
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    }

    static dx::TParamBlock Block(std::initializer_list<uint32_t> words) {
        dx::TParamBlock b{};
        std::copy(words.begin(), words.end(), b.begin());
        return b;
    }
};
