#pragma once
// The page's data as JSON. Every text from a card goes through
// AppendJsonString, so that no value can end a string or open markup.

#include <string>

#include "plovrecv/web/dashboard_data.h"

namespace plovrecv {

std::string StatsJson(const DashboardStats& stats);
std::string RegistrationPageJson(const RegistrationPage& page);
std::string CardJson(const CardDetail& card);
std::string ErrorJson(const std::string& message);

}  // namespace plovrecv
