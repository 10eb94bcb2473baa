// The Windows program's decisions, as tables: error numbers to codes, the end
// of input, short writes and when answers are converted.
#include "console/windows_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using windows_rules::converts_input;
using windows_rules::is_end_of_input;
using windows_rules::read_failure_code;
using windows_rules::read_request_size;
using windows_rules::read_was_interrupted;
using windows_rules::write_is_complete;

TEST(ReadFailureCode, MapsErrorNumbersAsTheSystemDoes) {
  struct Mapping {
    std::uint32_t error;
    int code;
  };
  const Mapping mappings[] = {
      {1, 1},
      {5, 5},
      {6, 6},
      {18, 18},
      {19, 150},
      {20, 151},
      {25, 156},
      {31, 162},
      {32, 5},
      {33, 33},
      {112, 101},
      {145, 5},
      {183, 5},
      {206, 3},
      {207, 207},
      {995, 995},
      {65535, 65535},
      {65536, 65535},
      {65537, 1},
      {0x10013, 0x13},
      {0xC0000000u, 65535},
      {0xFFFFFFFFu, 65535},
      {0x12345678u, 0x5678},
  };
  for (const Mapping& mapping : mappings) {
    EXPECT_EQ(read_failure_code(mapping.error), mapping.code) << "error " << mapping.error;
  }
}

TEST(ReadFailureCode, NeverEndsWithStatusZero) {
  for (std::uint32_t error = 0; error < 0x30000; ++error) {
    const int code = read_failure_code(error);
    ASSERT_TRUE(code >= 1 && code <= 65535) << "error " << error << " gives " << code;
  }
}

TEST(EndOfInput, IsABrokenPipeAlone) {
  EXPECT_TRUE(is_end_of_input(109));
  for (const std::uint32_t error : {0u, 5u, 6u, 38u, 108u, 110u, 232u, 233u}) {
    EXPECT_FALSE(is_end_of_input(error)) << "error " << error;
  }
}

TEST(InterruptedRead, IsAnEmptyConsoleReadThatCtrlCAborted) {
  struct Case {
    bool is_console;
    std::uint32_t count;
    std::uint32_t last_error;
    bool interrupted;
  };
  const Case cases[] = {
      {true, 0, 995, true},    // Ctrl-C: asked again while the handler ends the process
      {true, 0, 0, false},     // Ctrl-Z then Enter: nothing for this ask
      {true, 0, 109, false},   // another error left behind is no interruption
      {true, 3, 995, false},   // bytes came: they are the line
      {false, 0, 995, false},  // a file or pipe at its end
      {false, 0, 0, false},
  };
  for (const Case& read : cases) {
    EXPECT_EQ(read_was_interrupted(read.is_console, read.count, read.last_error), read.interrupted)
        << "console " << read.is_console << ", count " << read.count << ", error "
        << read.last_error;
  }
}

TEST(ShortWrite, IsCompleteOnlyOnAConsoleThatCountsCharacters) {
  for (const unsigned code_page : {1200u, 1201u, 12000u, 12001u, 65000u, 65001u}) {
    EXPECT_TRUE(write_is_complete(true, code_page, 20, 16)) << code_page;
    EXPECT_FALSE(write_is_complete(false, code_page, 20, 16)) << code_page;
  }
  for (const unsigned code_page : {437u, 850u, 1252u, 932u, 20127u, 65002u, 0u}) {
    EXPECT_FALSE(write_is_complete(true, code_page, 20, 16)) << code_page;
    EXPECT_FALSE(write_is_complete(false, code_page, 20, 16)) << code_page;
  }
  EXPECT_FALSE(write_is_complete(false, 437, 20, 0));
  EXPECT_TRUE(write_is_complete(true, 437, 20, 20));
  EXPECT_TRUE(write_is_complete(false, 437, 20, 20));
}

TEST(InputConversion, OnlyWithAConsoleWhoseCodePageDiffersFromAnsi) {
  EXPECT_TRUE(converts_input(437, 1252));
  EXPECT_TRUE(converts_input(65001, 1252));
  EXPECT_TRUE(converts_input(850, 65001));
  EXPECT_FALSE(converts_input(1252, 1252));
  EXPECT_FALSE(converts_input(65001, 65001));
  EXPECT_FALSE(converts_input(0, 1252)) << "no console";
}

TEST(InputConversion, IsStrictWhereTheCodePagesTakeFlags) {
  struct Case {
    unsigned from;
    unsigned to;
    bool invalid_input_fails;
    bool no_best_fit;
  };
  const Case cases[] = {
      {850, 1252, true, true},    {65001, 1252, true, true},  {932, 1252, true, true},
      {850, 65001, true, false},  {1252, 65001, true, false}, {42, 1252, false, true},
      {65000, 1252, false, true}, {50220, 1252, false, true}, {50225, 1252, false, true},
      {50227, 1252, false, true}, {50229, 1252, false, true}, {52936, 1252, false, true},
      {54936, 1252, false, true}, {57002, 1252, false, true}, {57011, 1252, false, true},
      {1252, 42, true, false},    {1252, 54936, true, false}, {1252, 50220, true, false},
      {50219, 1252, true, true},  {50230, 1252, true, true},  {57012, 1252, true, true},
      {57001, 1252, true, true},  {54935, 1252, true, true},
  };
  for (const Case& c : cases) {
    const windows_rules::ConversionStrictness strictness =
        windows_rules::conversion_strictness(c.from, c.to);
    EXPECT_EQ(strictness.invalid_input_fails, c.invalid_input_fails) << c.from << " to " << c.to;
    EXPECT_EQ(strictness.no_best_fit, c.no_best_fit) << c.from << " to " << c.to;
  }
}

TEST(ReadRequest, IsFourKibibytesOnAConsoleAndWholeBlocksElsewhere) {
  const std::size_t block = 65536;
  EXPECT_EQ(read_request_size(true, block), 4096u);
  EXPECT_EQ(read_request_size(true, 4097), 4096u);
  EXPECT_EQ(read_request_size(true, 4096), 4096u);
  EXPECT_EQ(read_request_size(false, block), block);
  EXPECT_EQ(read_request_size(true, 100), 100u);
  EXPECT_EQ(read_request_size(false, std::size_t{1} << 33), 0xFFFFFFFFu);
}

TEST(RoomPlan, ReservesOnceForTheLongestLineAndCommitsAsItGrows) {
  using windows_rules::plan_room;
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  constexpr std::size_t granule = 65536;
  constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;
  struct Planned {
    const char* name;
    std::size_t size;
    std::size_t reserved;
    std::uint64_t commit_limit;
    std::size_t reserve;
    std::size_t commit;
  };
  const Planned plans[] = {
      // Out of the heap: a reservation for all the system can commit.
      {"FirstReservation", mebibyte + 1, 0, 24 * gibibyte, 24 * gibibyte, mebibyte + granule},
      {"LimitInWholeGranules", 2 * mebibyte, 0, 24 * gibibyte + 1, 24 * gibibyte + granule,
       2 * mebibyte},
      // Growing within it: committed in whole granules, never reserved anew.
      {"GrowsInPlace", 256 * mebibyte + 1, 24 * gibibyte, 0, 24 * gibibyte, 256 * mebibyte + 65536},
      {"FillsTheReservation", 24 * gibibyte, 24 * gibibyte, 0, 24 * gibibyte, 24 * gibibyte},
      // A line longer than the system's limit still gets a reservation: the
      // commit is what fails.
      {"LongerThanTheLimit", 2 * mebibyte, 0, mebibyte, 2 * mebibyte, 2 * mebibyte},
      {"LimitUnknown", 2 * mebibyte, 0, 0, 2 * mebibyte, 2 * mebibyte},
      // A limit beyond half the address space reserves at most that half.
      {"LimitBeyondHalfTheAddressSpace", 2 * mebibyte, 0, static_cast<std::uint64_t>(-1),
       static_cast<std::size_t>(-1) / 2 / granule * granule, 2 * mebibyte},
      // Outgrown after all: a new reservation twice the commit.
      {"OutgrownTwiceAsLarge", 4 * mebibyte + 1, 4 * mebibyte, 0, 8 * mebibyte + 2 * granule,
       4 * mebibyte + granule},
      // Sizes no room can have.
      {"BeyondHalfTheAddressSpace", static_cast<std::size_t>(-1) / 2 + 1, 0, 24 * gibibyte, 0, 0},
      {"LargestSize", static_cast<std::size_t>(-1), 0, 24 * gibibyte, 0, 0},
  };
  for (const Planned& planned : plans) {
    const windows_rules::RoomPlan plan =
        plan_room(planned.size, planned.reserved, planned.commit_limit);
    EXPECT_EQ(plan.reserve, planned.reserve) << planned.name;
    EXPECT_EQ(plan.commit, planned.commit) << planned.name;
  }
}

TEST(RoomPlan, AReservationRefusedIsAskedAgainSmallerDownToTheCommit) {
  using windows_rules::smaller_reservation;
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  constexpr std::size_t granule = 65536;
  constexpr std::size_t gibibyte = std::size_t{1} << 30;
  // Halved each time, in whole granules.
  EXPECT_EQ(smaller_reservation(24 * gibibyte, mebibyte + granule), 12 * gibibyte);
  EXPECT_EQ(smaller_reservation(3 * granule, granule), granule);
  EXPECT_EQ(smaller_reservation(5 * granule, 2 * granule), 2 * granule);
  // Never below what the line needs, and nothing once that was refused.
  EXPECT_EQ(smaller_reservation(3 * mebibyte, 2 * mebibyte), 2 * mebibyte);
  EXPECT_EQ(smaller_reservation(2 * mebibyte, 2 * mebibyte), 0u);
  // From the largest reservation a plan makes down to the least, the steps
  // end: the sizes fall and stop at the need.
  std::size_t size = static_cast<std::size_t>(-1) / 2 / granule * granule;
  std::size_t steps = 0;
  for (std::size_t next; (next = smaller_reservation(size, mebibyte + granule)) != 0; ++steps) {
    ASSERT_LT(next, size);
    size = next;
  }
  EXPECT_EQ(size, mebibyte + granule);
  EXPECT_LE(steps, 64u);
}

}  // namespace
