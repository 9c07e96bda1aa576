// Two pages of memory that are never accessible at the same time, for
// counting how often code moves its reads from one to the other: an access
// to the closed page faults, and the fault handler opens it and closes the
// other. Each opening of the second page counts as a visit; past a limit
// of visits the code is abandoned, so that a walk that never ends fails
// instead of hanging. One instance runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class AlternatingPages {
public:
    AlternatingPages();
    ~AlternatingPages();
    AlternatingPages(const AlternatingPages &) = delete;
    AlternatingPages &operator=(const AlternatingPages &) = delete;

    static size_t size();
    uint8_t *first() { return first_; }
    uint8_t *second() { return second_; }

    // Calls body with the first page open and the second closed; both are
    // open again afterwards. False when body was abandoned at its
    // (max_visits + 1)-th visit to the second page.
    bool run(void (*body)(), unsigned max_visits);
    // Visits to the second page during the last run.
    unsigned visits() const;

private:
    uint8_t *first_;
    uint8_t *second_;
};
