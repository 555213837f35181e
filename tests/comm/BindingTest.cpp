// Binding, configuring and releasing driver libraries, with real dlopen of the
// scripted fake libraries.
#include <fstream>
#include <unistd.h>

#include "FakeFixture.h"
#include "InterfaceKinds.h"
#include "TempDir.h"

namespace {

using dx::TParamBlock;

// Each of the seven kinds, 0 to 6, is bound, checked against the one Init call the fake recorded,
// and then released. fake::Reset at the top of each pass clears the script, so CallsOf sees only
// this kind's calls.
TEST_F(FakeDriverTest, EachKindOpensItsLibraryInItsOwnShape) {
    const std::string ip = "127.0.0.1";
    struct Case {
        unsigned kind;
        const char* prefix;
        // An empty vector means Init was recorded with no arguments, which is the case for kinds 2
        // and 3. A single word means Init got only word 0 of the block: 3 for kinds 0 and 5, and
        // 0x2A0 for kind 1.
        std::vector<uint32_t> initArgs; // for the block shapes: the first five words
    };
    const Case cases[] = {
        {0, "RCOM738", {3}},
        {1, "RPCI738", {0x2A0}},
        {2, "RPCI1738", {}},
        {3, "RUSB1738", {}},
        {4, "RDX1738", {0, 5000, 2000, 4, 0}},
        {5, "RMCOM738", {3}},
        {6, "RPCI1739U", {0, 0, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        TParamBlock block{};
        // Word 0 is all the one-word kinds pass on, so it is filled for every pass. Kinds 4 and 6
        // replace the whole block below.
        block[0] = c.kind == 1 ? 0x2A0 : 3;
        if (c.kind == 4) {
            block = Block({0, 5000, 2000, 4});
            // Kind 4 also carries the IP text. The fake reads that text back through the address
            // in the block, and LastIpText returns it for the check further down.
            dx_lan_set_ip_text(block.data(), ip.c_str());
        }
        if (c.kind == 6) block = Block({0, 0, 0, 2});
        uint32_t handle = 0;
        ASSERT_EQ(dx::BindDriver(c.kind, handle, block), 0u) << c.prefix;
        // BindDriver writes back through the reference the handle that the fake's Init produced.
        EXPECT_EQ(handle, 0x1234u);
        const auto inits = fake::CallsOf("Init");
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].library, c.prefix);
        auto args = inits[0].args;
        if (args.size() == 16) {
            // The block reaches the driver whole; the IP text's address is in words 0 and 4.
            args.resize(5);
            // The address of the IP text changes from run to run. Zeroing words 0 and 4 lets kind
            // 4 compare equal to {0, 5000, 2000, 4, 0}.
            if (c.kind == 4) args[0] = args[4] = 0;
        }
        EXPECT_EQ(args, c.initArgs) << c.prefix;
        if (c.kind == 4) {
            EXPECT_EQ(fake::LastIpText(), ip);
        }
        // Loaded opens with RTLD_NOLOAD, so it is true only while the library is already resident.
        // It must hold between bind and release and be false after ReleaseDriver, which calls Done
        // exactly once.
        EXPECT_TRUE(Loaded("all", c.prefix));
        EXPECT_EQ(dx::ReleaseDriver(c.kind, handle), 0u);
        EXPECT_FALSE(Loaded("all", c.prefix));
        EXPECT_EQ(fake::CallsOf("Done").size(), 1u);
    }
}

// Kind 7 lies past the last of the seven kinds. Binding, configuring and releasing it all give 10,
// nothing is dlopened and no entry point is called.
TEST_F(FakeDriverTest, AKindOutsideTheSevenLoadsNothing) {
    uint32_t handle = 0;
    EXPECT_EQ(dx::BindDriver(7, handle, {}), 10u);
    EXPECT_EQ(dx::GlobalDriverApi().Library, nullptr);
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_EQ(dx::SetDriverConfig(7, 1, 9600, 500, 2, 1), 10u);
    EXPECT_EQ(dx::ReleaseDriver(7, handle), 10u);
}

TEST_F(FakeDriverTest, ALibraryLackingAnyEntryPointIsRefusedAndUnloaded) {
    for (const char* entry :
         {"Version", "Init", "SetConfig", "GetConfig", "Send", "Done", "Error"}) {
        fake::UseFakeDrivers(std::string("missing_") + entry);
        for (const auto& [kind, prefix] : {std::pair{0u, "RCOM738"}, std::pair{5u, "RMCOM738"}}) {
            uint32_t handle = 0;
            // The expected code is 110 for kind 0 (RCOM738) and 115 for kind 5 (RMCOM738).
            EXPECT_EQ(dx::BindDriver(kind, handle, {}), 110u + kind)
                << prefix << " without " << entry;
            EXPECT_FALSE(Loaded(std::string("missing_") + entry, prefix));
            EXPECT_EQ(dx::GlobalDriverApi().Library, nullptr);
            EXPECT_EQ(handle, 0u);
        }
    }
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(FakeDriverTest, LibrariesThatCannotBeLoaded) {
    // The loader path is replaced with an empty temporary folder. The first bind finds no library
    // and fails with 100 plus the kind, which is 105 for Modbus.
    dxtest::TempDir dir;
    ::setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
    uint32_t handle = 0;
    EXPECT_EQ(dx::BindDriver(dx::ikSerialModbus, handle, {}), 105u); // missing
    // The text follows the code alone: kind 0 is given here, yet code 105 names the Modbus
    // library.
    EXPECT_EQ(dx::StatusMessage(0, 105), "chyba inicializace knihovny RMCOM738.DLL");

    // A file that carries the library's name but holds plain text. Binding kind 0 still gives 100,
    // and no library is kept in the global API.
    std::ofstream(dir / "libRCOM738.so") << "this is not a library\n";
    EXPECT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 100u);
    EXPECT_EQ(dx::GlobalDriverApi().Library, nullptr);
}

// A working copy of the RCOM738 fake is placed in the current folder. With LD_LIBRARY_PATH set to
// ".", empty, ":" or a relative folder, binding must still give 100, so that copy is never picked
// up. The previous working folder is restored at the end.
TEST_F(FakeDriverTest, TheWorkingFolderIsNeverSearched) {
    dxtest::TempDir dir;
    std::filesystem::copy_file(std::string(DX_FAKE_DRIVER_DIR) + "/all/libRCOM738.so",
                               dir / "libRCOM738.so");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    uint32_t handle = 0;
    for (const char* path : {".", "", ":", "relative/dir"}) {
        ::setenv("LD_LIBRARY_PATH", path, 1);
        EXPECT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 100u) << '"' << path << '"';
    }
    std::filesystem::current_path(previous);
}

// The loader reads LD_LIBRARY_PATH when the process starts, so the case of a relative
// entry in it is tried in a fresh copy of this test program.
TEST_F(FakeDriverTest, TheWorkingFolderIsNeverSearchedEvenWhenTheLoaderPathSaysSo) {
    // In the child process started below, only this branch runs. Its single EXPECT decides the
    // child's exit status.
    if (std::getenv("DX_CHILD_IN_WORKING_FOLDER")) {
        ::setenv("LD_LIBRARY_PATH", ".", 1); // what the loader itself started with
        uint32_t handle = 0;
        EXPECT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 100u);
        return;
    }
    dxtest::TempDir dir;
    std::filesystem::copy_file(std::string(DX_FAKE_DRIVER_DIR) + "/all/libRCOM738.so",
                               dir / "libRCOM738.so");
    // /proc/self/exe gives the path of this test program, so that it can be started again.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child starts in the temporary folder. Its LD_LIBRARY_PATH begins with "." and then names
    // the build's tests/lib folder, and the filter runs only this test. Output is discarded, so a
    // failure shows only as a nonzero result from system().
    const std::string command = "cd '" + dir.path().string() +
                                "' && DX_CHILD_IN_WORKING_FOLDER=1 LD_LIBRARY_PATH=.:" + "'" +
                                std::string(DX_BINARY_DIR) + "/tests/lib' '" + self +
                                "' --gtest_filter=*EvenWhenTheLoaderPathSaysSo > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// When Init returns 33, BindDriver returns that code and leaves the handle at 0. The library stays
// loaded so that StatusMessage can ask its error entry for the text of 33. The next bind, of
// another kind, unloads it.
TEST_F(FakeDriverTest, AFailedInitKeepsTheLibraryForItsTextUntilTheNextBind) {
    fake::SetInitResult(33);
    fake::SetErrorText(33, "port je obsazen");
    uint32_t handle = 0;
    EXPECT_EQ(dx::BindDriver(dx::ikSerial, handle, {1}), 33u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(dx::StatusMessage(dx::ikSerial, 33), "port je obsazen");
    EXPECT_TRUE(Loaded("all", "RCOM738"));

    fake::SetInitResult(0);
    EXPECT_EQ(dx::BindDriver(dx::ikLanConverter, handle, {}), 0u);
    EXPECT_FALSE(Loaded("all", "RCOM738"));
    EXPECT_TRUE(Loaded("all", "RDX1738"));
    // UnloadDriver drops the bound library without calling ReleaseDriver, and Loaded then sees it
    // gone.
    dx::UnloadDriver();
    EXPECT_FALSE(Loaded("all", "RDX1738"));
}

// SetConfig receives the handle from the bind (0x1234), then the speed, the 500 and the 2. The
// last argument, 1, is passed on only for the Modbus kind. The scripted result 41 comes back
// unchanged.
TEST_F(FakeDriverTest, LineSetUpPassesParityOnlyToModbus) {
    struct Case {
        unsigned kind;
        std::vector<uint32_t> args;
    };
    const Case cases[] = {
        {dx::ikSerial, {0x1234, 19200, 500, 2}},
        {dx::ikLanConverter, {0x1234, 19200, 500, 2}},
        {dx::ikSerialModbus, {0x1234, 19200, 500, 2, 1}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        uint32_t handle = 0;
        ASSERT_EQ(dx::BindDriver(c.kind, handle, {}), 0u);
        fake::SetSetConfigResult(41);
        EXPECT_EQ(dx::SetDriverConfig(c.kind, handle, 19200, 500, 2, 1), 41u);
        ASSERT_EQ(fake::CallsOf("SetConfig").size(), 1u);
        EXPECT_EQ(fake::CallsOf("SetConfig")[0].args, c.args);
        dx::ReleaseDriver(c.kind, handle);
        // Once released, nothing can be called.
        EXPECT_EQ(dx::SetDriverConfig(c.kind, handle, 19200, 500, 2, 1), 10u);
    }
}

// Releasing before any bind gives 10 and calls nothing. Once a library is bound, release returns
// Done's result, 22, and the handle Done wrote back, 0x99. A second release gives 10 without
// calling Done again.
TEST_F(FakeDriverTest, ReleaseGivesWhatDoneGivesAndIsNotRepeated) {
    uint32_t handle = 0;
    EXPECT_EQ(dx::ReleaseDriver(dx::ikSerial, handle), 10u); // never bound
    EXPECT_TRUE(fake::Calls().empty());

    ASSERT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 0u);
    fake::SetDoneResult(22, 0x99);
    EXPECT_EQ(dx::ReleaseDriver(dx::ikSerial, handle), 22u);
    EXPECT_EQ(handle, 0x99u);
    EXPECT_EQ(dx::ReleaseDriver(dx::ikSerial, handle), 10u);
    EXPECT_EQ(fake::CallsOf("Done").size(), 1u);
}

} // namespace
