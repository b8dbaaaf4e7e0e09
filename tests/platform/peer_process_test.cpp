// The test support's node peers: a missing npm install is reported plainly.
#include "support/peer_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Pointing the peers folder at an empty temporary directory leaves no node_modules. Starting a
// peer must then record one nonfatal failure naming the install command and report port 0. The
// variable and the folder are removed afterwards so later tests see the normal folder.
TEST(PeerProcessTest, MissingPackagesFailTheTestWithWhatToRun) {
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / "sarvelion-peers-without-packages";
  std::filesystem::create_directories(empty);
  setenv("SARVELION_TEST_PEERS_DIR", empty.c_str(), 1);
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::PeerProcess peer("fake_service.js");
        EXPECT_EQ(peer.Port(), 0);
      },
      "node_modules is missing: run `npm ci` in tests/peers");
  unsetenv("SARVELION_TEST_PEERS_DIR");
  std::filesystem::remove_all(empty);
}
