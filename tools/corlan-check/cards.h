// The card pass: card indexes, what each card model carries out, channel
// ranges and the parameter fields of every instruction that reaches a card.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "finding.h"
#include "program.h"
#include "rack.h"

namespace corlancheck {

// What all tasks of one controller share: the network card's virtual devices
// and the servo cards' stored positions.
struct CardContext {
    explicit CardContext(const Rack& R) : Cards(R) {}
    const Rack& Cards;
    std::vector<std::string> Devices; // names registered by G_ADD_VD
    // (card index, channel) -> position -> values that G_SETPOT stores there
    std::map<std::pair<int, int>, std::map<int, std::set<long long>>> Stored;
};

// First pass over every program: registrations and stored positions.
void CollectCardState(const Task& T, CardContext& C);
// Second pass: the findings.
void CheckCards(const Task& T, const CardContext& C, FindingList& Out);

} // namespace corlancheck
