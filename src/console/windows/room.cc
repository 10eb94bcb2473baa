#include "console/room.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "console/windows_rules.h"

namespace {

// The most memory the system can commit, which bounds any line.
std::uint64_t commit_limit() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPageFile : 0;
}

// Reserves `size` bytes of address space, or as much as can be had down to
// `needed` where the process's address space is limited; `size` becomes what
// was reserved. Null when not even `needed` can be had.
char* reserve_region(std::size_t& size, std::size_t needed) {
  while (size != 0) {
    void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (region != nullptr) return static_cast<char*>(region);
    size = windows_rules::smaller_reservation(size, needed);
  }
  return nullptr;
}

void release(const Room& room) {
  if (room.reserved != 0) {
    VirtualFree(room.start, 0, MEM_RELEASE);
  } else {
    std::free(room.start);
  }
}

}  // namespace

bool grow_room(Room& room, std::size_t size) {
  // realloc on Windows copies a block to grow it: only short lines use it.
  if (room.reserved == 0 && size <= windows_rules::largest_heap_room) {
    void* grown = std::realloc(room.start, size);
    if (grown == nullptr) return false;
    room.start = static_cast<char*>(grown);
    room.size = size;
    return true;
  }
  // The system is asked for its commit limit once per reservation; one that is
  // outgrown all the same is replaced by one twice the size, which needs no
  // limit.
  const windows_rules::RoomPlan plan =
      windows_rules::plan_room(size, room.reserved, room.reserved == 0 ? commit_limit() : 0);
  if (plan.reserve == 0) return false;
  if (plan.reserve == room.reserved) {
    if (VirtualAlloc(room.start + room.size, plan.commit - room.size, MEM_COMMIT, PAGE_READWRITE) ==
        nullptr) {
      return false;
    }
    room.size = plan.commit;
    return true;
  }
  // The one move: out of the heap block, or out of a reservation outgrown.
  std::size_t reserve = plan.reserve;
  char* region = reserve_region(reserve, plan.commit);
  if (region == nullptr) return false;
  if (VirtualAlloc(region, plan.commit, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    VirtualFree(region, 0, MEM_RELEASE);
    return false;
  }
  if (room.size != 0) std::memcpy(region, room.start, room.size);
  release(room);
  room = {region, plan.commit, reserve};
  return true;
}

void free_room(Room& room) {
  release(room);
}
