// The terminal form of the live view: one row per card, for people and scripts.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace corlanhost {

// A snapshot of Station::Snapshot() as plain text lines.
std::string RenderTable(const nlohmann::json& snapshot);

} // namespace corlanhost
