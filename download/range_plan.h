// Which bytes of a file each of several connections fetches: the shared plan
// of a download over several connections. Plain bookkeeping, with no lock of
// its own: its owner holds one around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "download/part_file.h"

namespace pindlewick {

class RangePlan {
 public:
  // The bytes of a file of total bytes not in done (spans in order, apart),
  // cut for connections into ranges of at least smallestRange bytes each
  // (fewer when less is missing; a smaller gap stays whole).
  RangePlan(std::int64_t total, const std::vector<ByteSpan>& done, int connections, std::int64_t smallestRange);

  // A range for a connection to fetch, as a ticket for the calls below: the
  // lowest one nobody has taken, or else the second half of the largest rest
  // another connection is fetching, when that rest is more than
  // smallestRange; nothing when there is none.
  struct Ticket {
    std::size_t slot;
    ByteSpan span;  // asked for; its end may move down later (a split)
  };
  std::optional<Ticket> take();
  // Of length bytes arriving at the ticket's next byte, how many still
  // belong to its range; they are the ticket's to write, no split takes them.
  std::size_t reserve(std::size_t slot, std::size_t length);
  // The bytes reserved are written: they count as done.
  void commit(std::size_t slot);
  // What the ticket's range still holds to write (a split may have moved its
  // end), for the same connection to fetch from elsewhere.
  ByteSpan rest(std::size_t slot) const { return {active_[slot].next, active_[slot].end}; }
  // The connection is done with its range: what it did not write is
  // anybody's to take again.
  void release(std::size_t slot);

  bool complete() const { return pending_.empty() && doneBytes_ == total_; }
  std::int64_t doneBytes() const { return doneBytes_; }
  // The bytes stored so far, as the part's record keeps them.
  const std::vector<ByteSpan>& done() const { return done_; }

 private:
  struct Active {
    std::int64_t next;      // the first byte not yet written
    std::int64_t reserved;  // the first byte not yet reserved
    std::int64_t end;
    bool inUse;
  };
  void markDone(ByteSpan span);
  std::size_t slotFor(ByteSpan span);

  std::int64_t total_;
  std::int64_t smallestRange_;
  std::vector<ByteSpan> pending_;  // in order; nobody fetches them
  std::vector<Active> active_;
  std::vector<ByteSpan> done_;
  std::int64_t doneBytes_ = 0;
};

}  // namespace pindlewick
