#include "producers/UserProfileProducer.h"
#include "ProducerTestSupport.h"

#include <string>
#include <vector>

using namespace quillmark;

using namespace testing_files;

namespace {

using Names = std::vector<std::wstring>;

class UserProfileProducerTest : public ProducerTest {};

TEST_F(UserProfileProducerTest, PassNineReplacesThePendingProfilesOnceAndForAll) {
  const Names kept = {L"20091104080000#UserProfile.completed", L"20091106080000#Alive.report",
                      L"userProfileSave"};
  Drop(kept);
  Drop({L"20091106080000#UserProfile.report", L"20091105080000#UserProfile.report"});
  JobProducer::ProducerList list;
  list.push_back(std::make_unique<UserProfileProducer>());
  JobProducer producer(std::move(list));

  for (uint32_t pass = 1; pass <= 8; ++pass) {
    producer.RunPass(pass, Context());
  }
  EXPECT_EQ(JobNames().size(), 5u);

  producer.RunPass(9, Context());
  Names expected = kept;
  expected.push_back(L"20091106100000#UserProfile.report");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(JobNames(), expected);
  EXPECT_TRUE(producer.Producers().empty());

  clock_.Set(LocalTime(2009, 11, 6, 10, 9, 0));
  producer.RunPass(18, Context());
  EXPECT_EQ(JobNames(), expected);
}

TEST_F(UserProfileProducerTest, FailedWriteIsTriedAgainOnTheNextNinthPass) {
  ASSERT_TRUE(BlockJobDirectory());
  UserProfileProducer producer;
  EXPECT_EQ(producer.Produce(9, Context()), ProducerResult::Keep);

  FreshJobDirectory();
  Drop({L"20091106080000#UserProfile.report"});
  clock_.Set(LocalTime(2009, 11, 6, 10, 9, 0));
  EXPECT_EQ(producer.Produce(18, Context()), ProducerResult::Finished);
  EXPECT_EQ(JobNames(), Names{L"20091106100900#UserProfile.report"});
}

} // namespace
