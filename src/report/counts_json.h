// The counts of a run as one JSON object, for scripts and web pages. Its
// form is published as a JSON Schema in docs/counts.schema.json; a change of
// the form that a reader could trip on raises countsSchemaVersion.
#pragma once

#include "report/layout.h"

#include <cstdint>
#include <string>

namespace tally {

constexpr int countsSchemaVersion = 1;

// The object in UTF-8 (the texts converted from code page 437), on one line
// with a line feed after it. `logSize` is the caller log's size in bytes.
std::string countsJson(const ReportInput& input, std::uint64_t logSize);

} // namespace tally
