#pragma once
// The server's log: one JSON object a line on standard error, {"time":..., "level":...,
// "event":..., ...fields}. Nothing secret is ever a field: no token, no header, no body.

#include <nlohmann/json.hpp>
#include <string>

namespace server::log {

void Info(const std::string& event, nlohmann::json fields = nlohmann::json::object());
void Warn(const std::string& event, nlohmann::json fields = nlohmann::json::object());
void Error(const std::string& event, nlohmann::json fields = nlohmann::json::object());

// Off for benchmarks and fuzzing, which would otherwise measure or fill the terminal.
void SetEnabled(bool on);

}  // namespace server::log
