// The runtime's error descriptions and the two ways the layer and the game raise an error.
#include "runtime/errors.h"

namespace plat {
namespace {

struct Described {
  int number;
  const char* description;
};

// The runtime's wording for the errors the game can meet.
constexpr Described kDescriptions[] = {
    {kErrPlatform, "Invalid procedure call or argument"},
    {kErrOverflow, "Overflow"},
    {kErrOutOfMemory, "Out of memory"},
    {kErrSubscript, "Subscript out of range"},
    {kErrDivisionByZero, "Division by zero"},
    {kErrBadFileNumber, "Bad file name or number"},
    {kErrFileNotFound, "File not found"},
    {kErrPastEnd, "Input past end of file"},
    {kErrPathAccess, "Path/File access error"},
};

constexpr const char* kOtherDescription = "Application-defined or object-defined error";

}  // namespace

const char* StandardDescription(int number) {
  for (const Described& d : kDescriptions)
    if (d.number == number) return d.description;
  return kOtherDescription;
}

void Raise(int number) { throw Error(number, StandardDescription(number)); }

void Fail(const std::string& what) { throw Error(kErrPlatform, what); }

}  // namespace plat
