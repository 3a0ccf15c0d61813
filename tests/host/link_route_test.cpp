// Resolving a name link by link, as the kernel does.

#include <cerrno>
#include <filesystem>

#include "host/link_route.h"
#include "runner_fixture.h"

namespace {

namespace fs = std::filesystem;

// A folder in dir/real, reached through dir/here; dir/real/file a file.
class LinkRouteTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir / "real/file", "");
        fs::create_symlink("real", dir / "here");
    }

    TempDir dir;
};

// ".." after a link is the parent of where the link led, not of the link.
TEST_F(LinkRouteTest, GoesUpFromWhereALinkLed)
{
    fs::create_directory(dir / "real/inner");
    fs::create_symlink("real/inner", dir / "deep");
    fs::create_symlink("../file", dir / "real/inner/up");
    const LinkRoute route = followLinks(dir / "deep/up");
    EXPECT_EQ(route.error, 0);
    EXPECT_EQ(route.path, fs::canonical(dir / "real/file").string());
    ASSERT_EQ(route.links.size(), 2u);
    EXPECT_EQ(route.links[0].target, "real/inner");
    EXPECT_EQ(route.links[1].target, "../file");
}

// A name that leads to no file has the place where it would be.
TEST_F(LinkRouteTest, SaysWhyANameLeadsToNoFile)
{
    fs::create_symlink("missing/folder/name", dir / "here/dangling");
    fs::create_symlink("loop", dir / "loop");
    const LinkRoute dangling = followLinks(dir / "here/dangling");
    EXPECT_EQ(dangling.error, ENOENT);
    EXPECT_EQ(dangling.path, fs::canonical(dir / "real").string() + "/missing/folder/name");
    EXPECT_EQ(followLinks(dir / "here/file/name").error, ENOTDIR);
    const LinkRoute loop = followLinks(dir / "loop");
    EXPECT_EQ(loop.error, ELOOP);
    EXPECT_EQ(loop.links.size(), 40u);
}

}  // namespace
