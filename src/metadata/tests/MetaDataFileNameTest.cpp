#include "metadata/MetaDataFileName.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

UniqueId idFrom(const std::string& text)
{
    UniqueId id;
    EXPECT_EQ(id.setFromString(text), 0);
    return id;
}

} // namespace

TEST(MetaDataFileName, NamesTheSideFileBelowTwoOneCharacterFolders)
{
    const UniqueId id = idFrom("3fa85f64-5717-4562-b3fc-2c963f66afa6");
    EXPECT_EQ(metaDataFileName(id).getPath(SFN_FULL_PATH),
              "project:/metadata/3/f/3fa85f64-5717-4562-b3fc-2c963f66afa6.meta");
}

TEST(MetaDataFileName, DrawsAnotherIdWhileTheFileExists)
{
    const std::string project = folder->freshFolder("project");
    FileLocations::setPathAlias("project:", project);

    const std::vector<UniqueId> drawn = {idFrom("aa000000-0000-4000-8000-000000000001"),
                                         idFrom("ab000000-0000-4000-8000-000000000002"),
                                         idFrom("ac000000-0000-4000-8000-000000000003")};
    // The first two names are taken: a file and a dangling link.
    std::filesystem::create_directories(project + "/metadata/a/a");
    std::filesystem::create_directories(project + "/metadata/a/b");
    FileTestFolder::writeFile(project + "/metadata/a/a/" + drawn[0].toString() + ".meta", "x");
    std::filesystem::create_symlink(project + "/nowhere",
                                    project + "/metadata/a/b/" + drawn[1].toString() + ".meta");

    size_t next = 0;
    UniqueId id;
    const SequenceFileName name = createMetaDataFileName(id, [&] { return drawn.at(next++); });
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(id, drawn[2]);
    EXPECT_EQ(name.getPath(SFN_FULL_PATH), metaDataFileName(drawn[2]).getPath(SFN_FULL_PATH));

    UniqueId randomId;
    const SequenceFileName fresh = createMetaDataFileName(randomId);
    EXPECT_FALSE(randomId.isNil());
    EXPECT_EQ(fresh.baseName_, randomId.toString());
    FileLocations::removePathAlias("project:");
}
