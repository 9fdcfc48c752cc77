/*
 * Plans which bytes of a file the connections fetch. The constructor cuts the missing bytes into
 * pending ranges. Each connection takes a ticket, which names a slot. It reserves bytes as they
 * arrive, commits them once written and releases the slot when done. Writing elsewhere goes
 * through rest. When nothing is pending, take splits the largest unreserved rest of a range
 * already being fetched. markDone keeps done_ ordered and merged.
 */
#include "download/range_plan.h"

#include <algorithm>

namespace pindlewick {

// Example: total 100, done {[0,20) missing... } with done {[20,30)}, 4 connections and
// smallestRange 10 gives gaps [0,20) and [30,100). That is 90 bytes, so a range is 23 bytes, and
// pending becomes [0,20), [30,53), [53,76), [76,100).
RangePlan::RangePlan(std::int64_t total, const std::vector<ByteSpan>& done, int connections,
                     std::int64_t smallestRange)
    : total_(total), smallestRange_(smallestRange), done_(done) {
  std::vector<ByteSpan> missing;
  std::int64_t from = 0;
  for (const ByteSpan& span : done) {
    if (span.first > from) missing.push_back({from, span.first});
    from = span.end;
    doneBytes_ += span.end - span.first;
  }
  if (from < total) missing.push_back({from, total});
  const std::int64_t missingBytes = total - doneBytes_;
  // Rounded up, so that connections ranges cover every missing byte: 90 over 4 gives 23.
  const std::int64_t share = (missingBytes + connections - 1) / std::max(connections, 1);
  // At least 1, so the loop below always advances, even with smallestRange 0.
  const std::int64_t rangeSize = std::max({share, smallestRange, std::int64_t{1}});
  for (const ByteSpan& gap : missing) {
    for (std::int64_t first = gap.first; first < gap.end; first += rangeSize) {
      // A last piece smaller than a range joins the one before it.
      const std::int64_t end = gap.end - first < 2 * rangeSize ? gap.end : first + rangeSize;
      pending_.push_back({first, end});
      // Without this break, a merged last piece would be followed by an overlapping one. For
      // example, after [76,100) the loop would try first 99.
      if (end == gap.end) break;
    }
  }
}

std::size_t RangePlan::slotFor(ByteSpan span) {
  // next and reserved both start at the range's first byte. Freed slots are reused, so slot
  // numbers stay few.
  const Active active{span.first, span.first, span.end, true};
  for (std::size_t slot = 0; slot < active_.size(); ++slot) {
    if (!active_[slot].inUse) {
      active_[slot] = active;
      return slot;
    }
  }
  active_.push_back(active);
  return active_.size() - 1;
}

std::optional<RangePlan::Ticket> RangePlan::take() {
  if (!pending_.empty()) {
    const ByteSpan span = pending_.front();
    // pending_ is kept ordered, so the front is the lowest range.
    pending_.erase(pending_.begin());
    return Ticket{slotFor(span), span};
  }
  // No slow tail: the largest rest of a range is split.
  Active* largest = nullptr;
  for (Active& active : active_) {
    if (active.inUse && (!largest || active.end - active.reserved > largest->end - largest->reserved)) {
      largest = &active;
    }
  }
  // Only bytes past reserved are split, because reserved bytes already belong to their connection.
  if (!largest || largest->end - largest->reserved <= smallestRange_) return std::nullopt;
  // Example: reserved 1000 and end 3000 give middle 2000. The new ticket gets [2000,3000) and the
  // old range now ends at 2000.
  const std::int64_t middle = largest->reserved + (largest->end - largest->reserved) / 2;
  const ByteSpan span{middle, largest->end};
  // Set before slotFor, whose push_back may move active_ and leave largest dangling.
  largest->end = middle;
  return Ticket{slotFor(span), span};
}

std::size_t RangePlan::reserve(std::size_t slot, std::size_t length) {
  Active& active = active_[slot];
  // Compared in 64 bits: a range's rest may pass 4 GiB, which a 32-bit size_t would wrap.
  const std::int64_t room = active.end - active.reserved;
  // Example: reserved 2990, end 3000 and length 16384 give 10. A result below length tells the
  // caller the range's end is reached.
  const auto taken = static_cast<std::size_t>(std::min(static_cast<std::int64_t>(length), room));
  active.reserved += static_cast<std::int64_t>(taken);
  return taken;
}

void RangePlan::commit(std::size_t slot) {
  Active& active = active_[slot];
  // With nothing new reserved, this returns, so markDone never gets an empty span.
  if (active.reserved == active.next) return;
  markDone({active.next, active.reserved});
  active.next = active.reserved;
}

void RangePlan::release(std::size_t slot) {
  Active& active = active_[slot];
  active.inUse = false;
  if (active.next >= active.end) return;
  // Counted from next, so bytes that were reserved but never committed are fetched again.
  const ByteSpan rest{active.next, active.end};
  // Inserted by start, which keeps pending_ ordered for take.
  pending_.insert(std::upper_bound(pending_.begin(), pending_.end(), rest,
                                   [](ByteSpan a, ByteSpan b) { return a.first < b.first; }),
                  rest);
}

// Joined to the spans it touches, so that the record stays short.
void RangePlan::markDone(ByteSpan span) {
  doneBytes_ += span.end - span.first;
  // Example: done {[0,10),[20,30)} with span [10,20) merges first with the span before it into
  // [0,20), then with the one after it into [0,30).
  auto at = std::upper_bound(done_.begin(), done_.end(), span,
                             [](ByteSpan a, ByteSpan b) { return a.first < b.first; });
  at = done_.insert(at, span);
  if (at != done_.begin() && std::prev(at)->end == at->first) {
    std::prev(at)->end = at->end;
    // erase returns the element after the one removed. Stepping back points at the merged span.
    at = done_.erase(at) - 1;
  }
  if (std::next(at) != done_.end() && at->end == std::next(at)->first) {
    at->end = std::next(at)->end;
    done_.erase(std::next(at));
  }
}

}  // namespace pindlewick
