#pragma once

#include <functional>

// The check that something does not occur, which no event can end early: runs the event loop
// for ms milliseconds, looking every few milliseconds, and returns true when happened() stayed
// false throughout (false as soon as it turns true).
bool nothingHappensWithin(int ms, const std::function<bool()> &happened);
