#pragma once
// The changed copies of single occurrences of a series (overrides: same uid, `rid` the occurrence's start in
// the series). One is made when the user edits one occurrence, and when an attendee answers for one
// occurrence only: then it is the series' occurrence as it is, holding answers of its own.

#include <cstdint>
#include <vector>

#include "calendar/cal_env.h"
#include "core/cal_event.h"

namespace kivo {

// Whether `start` is an occurrence of the series by its rule (dates it excludes count too).
bool isOccurrence(const CalEvent& series, int64_t start);

// The override of the occurrence `rid` of `series`, not saved: the stored one when there is a live one,
// else the occurrence as the series has it. Either way it takes the series' organizer, mailbox, sequence,
// zone and answer, and the series' people with the answers they gave for this occurrence; the user's own
// entries carry the user's answer.
CalEvent overrideOf(const CalEnv& env, const CalEvent& series, int64_t rid);

// The series' people, each with the answer it has in `answered` when it is there.
std::vector<Attendee> withAnswers(std::vector<Attendee> people, const std::vector<Attendee>& answered);

// After the user's own change of a series (`before` as it was stored, `after` as saved): the overrides that
// only hold answers (they show their occurrence as the series had it) follow it. When the series' times
// or rule changed they go, since their occurrence is no longer where it was and everyone is asked again;
// otherwise they take its title, place, notes and people, keeping the answers given.
void followSeries(const CalEnv& env, const CalEvent& before, const CalEvent& after);

}  // namespace kivo
