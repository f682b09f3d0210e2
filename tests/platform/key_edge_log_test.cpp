// The log of the station's transmitting edges, read by another thread: a
// reader that keeps up gets every edge once; one that falls behind learns
// it lost some and gets the newest ones still there.

#include "platform/ports/key_edge_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

TEST(KeyEdgeLog, AReaderThatKeepsUpGetsEveryEdgeOnce) {
  KeyEdgeLog log;
  KeyEdgeLog::Cursor cursor = log.end();
  std::vector<KeyEdge> edges;
  log.record(100, true);
  log.record(160, false);
  EXPECT_TRUE(log.readSince(cursor, edges));
  log.record(220, true);
  EXPECT_TRUE(log.readSince(cursor, edges));
  EXPECT_TRUE(log.readSince(cursor, edges));
  EXPECT_EQ(edges, (std::vector<KeyEdge>{{100, true}, {160, false}, {220, true}}));
}

TEST(KeyEdgeLog, AReaderThatFellBehindLearnsItLostSome) {
  KeyEdgeLog log;
  KeyEdgeLog::Cursor cursor = log.end();
  const int64_t written = KeyEdgeLog::kLength + 100;
  for (int64_t i = 0; i < written; ++i) log.record(1000 + i * 10, i % 2 == 0);
  std::vector<KeyEdge> edges;
  EXPECT_FALSE(log.readSince(cursor, edges));
  ASSERT_EQ(edges.size(), KeyEdgeLog::kLength);
  EXPECT_EQ(edges.front(), (KeyEdge{1000 + 100 * 10, true}));
  EXPECT_EQ(edges.back(), (KeyEdge{1000 + (written - 1) * 10, false}));
  edges.clear();
  EXPECT_TRUE(log.readSince(cursor, edges));
  EXPECT_TRUE(edges.empty());
}

}  // namespace
}  // namespace tavrin
