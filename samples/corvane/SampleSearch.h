// The search object the sample search component hands out: each search asks
// the Security Center again and offers the products it names as results.
#pragma once

#include "jobs/CorvaneSearch.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using quillmark::ICorvaneResult;
using quillmark::ICorvaneSearch;

class ProductName final : public ICorvaneResult {
public:
  explicit ProductName(std::string name) : name_(std::move(name)) {}
  const char* GetName() override { return name_.c_str(); }

private:
  std::string name_;
};

class SampleSearch final : public ICorvaneSearch {
public:
  int32_t Initialize(int32_t reserved, int32_t* first, int32_t* second, int32_t* third) override;
  void Destroy() override;
  // Returns 0 when the Security Center answered, else why it could not be
  // asked; `found` is the number of products either way.
  int32_t Search(int32_t* found, int32_t mode) override;
  // Null past the products of the latest search.
  ICorvaneResult* GetResult(int32_t index) override;

private:
  // Results stay valid until Destroy, even across later searches, as a host
  // may still hold one; the latest search's results begin at `latest_`.
  std::vector<std::unique_ptr<ProductName>> results_;
  size_t latest_ = 0;
};
