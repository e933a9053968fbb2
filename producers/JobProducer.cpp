/*
 * Holds the producers in a list and runs each once per pass, in list order. Producers that answer
 * Finished are collected during the pass and erased only after it, so the loop never erases from
 * the list it is walking.
 */
#include "producers/JobProducer.h"

#include "producers/AliveProducer.h"
#include "producers/InstallProducer.h"
#include "producers/ScanProducer.h"
#include "producers/UserProfileProducer.h"

#include <algorithm>
#include <vector>

namespace quillmark {

JobProducer::JobProducer(const ProducerContext& context) {
  producers_.push_back(std::make_unique<InstallProducer>());
  producers_.push_back(std::make_unique<ScanProducer>());
  auto alive = std::make_unique<AliveProducer>();
  alive->CheckTodayHeartbeat(context);
  producers_.push_back(std::move(alive));
  producers_.push_back(std::make_unique<UserProfileProducer>());
}

JobProducer::JobProducer(ProducerList producers) : producers_(std::move(producers)) {}

void JobProducer::RunPass(uint32_t pass, const ProducerContext& context) {
  // A finished producer still lets the later ones run in the same pass.
  std::vector<const ProducerBase*> finished;
  for (const auto& producer : producers_) {
    if (producer->Produce(pass, context) == ProducerResult::Finished)
      finished.push_back(producer.get());
  }
  // Entries are matched by address against the pointers gathered in the pass, so each finished
  // producer is removed exactly once.
  producers_.remove_if([&](const auto& producer) {
    return std::ranges::find(finished, producer.get()) != finished.end();
  });
}

} // namespace quillmark
