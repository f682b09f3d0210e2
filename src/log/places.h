#pragma once
// Places as the log names them: the fifty state codes of the state totals,
// the states' full names, and the countries of ADIF's DXCC entity numbers.

#include <array>
#include <string>

namespace tavrin {

// The state codes in the order the totals show them; Hawaii is "HW".
extern const std::array<const char*, 50> kStateCodes;

// Whether a text is one of the fifty codes.
bool isStateCode(const std::string& code);
// The code of a state's full name in capitals ("TEXAS" -> "TX"); "" for none.
std::string stateCodeOfName(const std::string& name);
// The name ADIF gives a current DXCC entity ("1" -> "CANADA"); "" when the
// text names none (a deleted entity, no number).
std::string dxccEntityName(const std::string& code);
// The United States, Alaska and Hawaii: the entities whose places are states.
bool isUnitedStatesEntity(const std::string& code);
// The state an entity is when it is one state ("6" Alaska -> "AK", "110" -> "HW"); "" otherwise.
std::string stateOfEntity(const std::string& code);

}  // namespace tavrin
