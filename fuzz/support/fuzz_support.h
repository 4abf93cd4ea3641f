// What every fuzz target shares: an initialised engine, a scratch folder that lives as long as
// the process, and the check that a reader answered hostile bytes with one of its documented
// errors. A finding aborts with a message, so libFuzzer keeps the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace zeltim::fuzz {

// The key of every encrypted table the targets build.
inline const std::string FUZZ_TABLE_KEY = "fuzz key";

// Initialises the engine once, with short lock retries so a lock that cannot be had fails
// at once instead of after minutes.
void PrepareEngine();

// A fresh folder made on first use and removed when the process ends; ends in "/".
const std::string& ScratchFolder();

// Replaces the file at Path with Size bytes of Data.
void WriteWholeFile(const std::string& Path, const uint8_t* Data, size_t Size);

// Runs Body; an engine error whose code is not in Expected, or any other exception, aborts
// the run. Returns the engine code raised, 0 when Body raised nothing.
uint16_t ExpectEngineErrors(const char* Reader, std::initializer_list<uint16_t> Expected,
                            const std::function<void()>& Body);

// Aborts the run with What unless Condition holds.
void Require(bool Condition, const char* What);

}  // namespace zeltim::fuzz
