/*
 * Tests CreateExclusive and SameFile on files in a fresh folder named for the test. Exclusive
 * creation must apply the asked mode and refuse any name that already exists, including a symbolic
 * link whose target is missing. SameFile matches paths by device and inode, so differing spellings
 * and hard links agree but equal contents do not.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "sys/file.h"
#include "support/helpers.h"

namespace kiv::sys {
namespace {

using kiv::testing::FreshDir;

TEST(CreateExclusive, NeverOpensWhatIsAlreadyThere) {
  std::string dir = FreshDir("excl");
  auto f = CreateExclusive(dir + "/new", 0600);
  ASSERT_TRUE(f) << f.error().Message();
  ASSERT_TRUE(f->WriteAll("x"));
  struct stat st;
  ASSERT_EQ(::stat((dir + "/new").c_str(), &st), 0);
  // Only the permission bits are compared, so the file-type bits in st_mode do not affect the
  // check.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The file made above still exists, so a second create of the same name fails.
  EXPECT_FALSE(CreateExclusive(dir + "/new", 0600));
  // A planted link is not followed, even a dangling one.
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_FALSE(CreateExclusive(dir + "/link", 0600));
  // The link's target must still be absent, which shows the create did not go through the link.
  EXPECT_NE(::access((dir + "/target").c_str(), F_OK), 0);
}

TEST(SameFile, ByDeviceAndInode) {
  std::string dir = FreshDir("same");
  std::ofstream(dir + "/a") << "a";
  std::ofstream(dir + "/b") << "a";
  ASSERT_EQ(::link((dir + "/a").c_str(), (dir + "/hard").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir + "/soft").c_str()), 0);
  EXPECT_TRUE(SameFile(dir + "/a", dir + "/./a"));
  EXPECT_TRUE(SameFile(dir + "/a", dir + "/hard"));
  // The symbolic link counts as the file it points to.
  EXPECT_TRUE(SameFile(dir + "/soft", dir + "/a"));
  EXPECT_FALSE(SameFile(dir + "/a", dir + "/b"));
  EXPECT_FALSE(SameFile(dir + "/a", dir + "/missing"));
}

}  // namespace
}  // namespace kiv::sys
