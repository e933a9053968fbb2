// The objects of the search component "Corvane.dll" as the component defines
// them: plain abstract classes whose operations are ordinary virtual member
// functions. Neither has a virtual destructor, which would add slots the
// component does not have.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quillmark {

class ICorvaneResult {
public:
  // The product name as 8-bit text in the ANSI code page, or null.
  virtual const char* GetName() = 0;

protected:
  ~ICorvaneResult() = default;
};

class ICorvaneSearch {
public:
  // Returns 0 on success; the three values it may fill mean nothing here.
  virtual int32_t Initialize(int32_t reserved, int32_t* first, int32_t* second, int32_t* third) = 0;
  // Ends the object and every result it handed out.
  virtual void Destroy() = 0;
  // Sets `found` nonzero when there is a result. The return value means
  // nothing here.
  virtual int32_t Search(int32_t* found, int32_t mode) = 0;
  virtual ICorvaneResult* GetResult(int32_t index) = 0;

protected:
  ~ICorvaneSearch() = default;
};

// The export "CreateCorvaneComponent2": fills `search` and returns 0 on
// success.
using CreateCorvaneComponentFunction = int32_t(WINAPI*)(ICorvaneSearch** search);

} // namespace quillmark
