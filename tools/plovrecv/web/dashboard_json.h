#pragma once
// The page's data as JSON, written as json_text.h says, with "<", ">" and
// "&" escaped as well, so that no value can end a string or open markup.

#include <string>

#include "plovrecv/web/dashboard_data.h"

namespace plovrecv {

std::string StatsJson(const DashboardStats& stats);
std::string RegistrationPageJson(const RegistrationPage& page);
std::string CardJson(const CardDetail& card);
std::string ErrorJson(const std::string& message);

}  // namespace plovrecv
