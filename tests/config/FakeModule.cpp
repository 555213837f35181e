/*
 * Stands in for the module behind the scripted fake driver. The constructor binds the fake driver
 * into the record and installs a responder that the driver calls for each frame. The responder
 * keeps a register map from write frames, answers read frames from it, and returns the fail code
 * from a chosen request on. The destructor removes the responder before it releases the driver and
 * clears the record's connection.
 */
#include "FakeModule.h"

#include <gtest/gtest.h>

#include "CommandCodes.h"
#include "FakeScript.h"
#include "Rxxx738.h"

namespace cfgtest {

Frame ReadFrame(uint8_t address, uint8_t r) {
    // The register sits in words 4 and 5 and the value in words 6 and 7; the responder looks only
    // at words 1, 4 and 6.
    return {address, dx::cmd::ReadRegister, 0, 0, r, r, 0, 0};
}

Frame WriteFrame(uint8_t address, uint8_t r, uint8_t v) {
    return {address, dx::cmd::WriteRegister, 0, 0, r, r, v, v};
}

FakeModule::FakeModule(dx::TData& data, unsigned kind) : data_(data) {
    fake::Reset();
    fake::UseFakeDrivers();
    uint32_t handle = 0;
    EXPECT_EQ(dx::BindDriver(kind, handle, dx::TParamBlock{}), 0u);
    data_.Kind = static_cast<uint8_t>(kind);
    data_.DriverHandle = handle;
    data_.Connected = true;
    fake::SetResponder([this](const Frame& frame) {
        // The frame being answered is already in the sent list, so this is its zero-based
        // position.
        const size_t index = fake::SentFrames().size() - 1;
        if (onRequest) onRequest(index);
        fake::Reply reply;
        if (failFrom && index >= *failFrom) {
            reply.code = failCode;
            return reply;
        }
        const uint8_t r = static_cast<uint8_t>(frame[4]);
        if (frame[1] == dx::cmd::WriteRegister) registers[r] = static_cast<uint8_t>(frame[6]);
        if (frame[1] == dx::cmd::ReadRegister) {
            const auto it = registers.find(r);
            const uint8_t value = it == registers.end() ? 0 : it->second;
            // A corrupt register has its top bit flipped, so a written 0x05 reads back as 0x85.
            reply.data[2] = corruptRegister == r ? static_cast<uint8_t>(value ^ 0x80) : value;
        }
        return reply;
    });
}

FakeModule::~FakeModule() {
    fake::SetResponder(nullptr);
    uint32_t handle = data_.DriverHandle;
    dx::ReleaseDriver(data_.Kind, handle);
    data_.DriverHandle = 0;
    data_.Connected = false;
}

std::vector<Frame> FakeModule::Sent() const {
    return fake::SentFrames();
}

} // namespace cfgtest
