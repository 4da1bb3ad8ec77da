#include "utils/FolderContainment.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

auto* const testFolder = FileTestFolder::install();

TEST(FolderContainment, LexicalCases)
{
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"/p/metadata/a/b/x.meta", true},
        {"/p/metadata/x.meta", true},
        {"/p/metadata/./a/../x.meta", true},
        {"/p/metadata", false},
        {"/p/metadata/", false},
        {"/p/metadata/..", false},
        {"/p/metadata/../project.xml", false},
        {"/p/metadata/a/../../x.meta", false},
        {"/p/metadata2/x.meta", false},
        {"/p/meta", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInsideFolder(c.path, "/p/metadata"), c.inside) << c.path;
    EXPECT_TRUE(isInsideFolder("/p/metadata/x.meta", "/p/metadata/"));
    EXPECT_FALSE(isInsideFolder(std::string("/p/metadata/x\0/../../y", 22), "/p/metadata"));
}

TEST(FolderContainment, ALinkInsideTheFolderThatLeadsOutIsOutside)
{
    const std::string root = testFolder->freshFolder("links");
    fs::create_directories(root + "/metadata/a");
    fs::create_directories(root + "/elsewhere");
    fs::create_directory_symlink(root + "/elsewhere", root + "/metadata/b");
    EXPECT_TRUE(isInsideFolder(root + "/metadata/a/x.meta", root + "/metadata"));
    EXPECT_FALSE(isInsideFolder(root + "/metadata/b/x.meta", root + "/metadata"));

    // A folder named through a link holds what lies below that name.
    fs::create_directory_symlink(root + "/metadata", root + "/alias");
    EXPECT_TRUE(isInsideFolder(root + "/alias/a/x.meta", root + "/alias"));
    EXPECT_FALSE(isInsideFolder(root + "/alias/b/x.meta", root + "/alias"));
}

} // namespace
