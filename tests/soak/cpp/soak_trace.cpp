/*
 * Keeps, under one mutex, the steps each thread has begun and not yet ended, along with a rolling
 * text of the last steps begun, so that dump can show what is running and for how long. A caller
 * passes the time that begin returned to end, which closes that exact step.
 */
#include "soak_trace.hpp"

#include <sstream>

namespace {

std::string millisecondsSince(SoakTrace::Clock::time_point from, SoakTrace::Clock::time_point to)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()) + " ms";
}

std::string threadName(std::thread::id id)
{
    std::ostringstream text;
    text << "thread " << id;
    return text.str();
}

} // namespace

SoakTrace::Clock::time_point SoakTrace::begin(const std::string& step)
{
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    // A thread may hold several running steps at once, as when a callback's step nests inside its
    // caller's.
    running.emplace(std::this_thread::get_id(), Running{step, now});
    last.push_back(millisecondsSince(start, now) + " " + threadName(std::this_thread::get_id()) + ": " + step);
    // Only the latest kKept lines stay, and the oldest is dropped first.
    if (last.size() > kKept) {
        last.pop_front();
    }
    return now;
}

void SoakTrace::end(Clock::time_point began)
{
    std::lock_guard lock(mutex);
    // Matches by begin time among this thread's entries, so a nested step removes its own entry; a
    // time that matches none is ignored.
    auto [first, past] = running.equal_range(std::this_thread::get_id());
    for (auto entry = first; entry != past; ++entry) {
        if (entry->second.since == began) {
            running.erase(entry);
            return;
        }
    }
}

std::string SoakTrace::dump() const
{
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    std::string text = "running now:\n";
    for (const auto& [thread, step] : running) {
        text += "  " + threadName(thread) + ": " + step.step + " for " + millisecondsSince(step.since, now) + "\n";
    }
    text += "last steps begun (time since the round began):\n";
    for (const auto& line : last) {
        text += "  " + line + "\n";
    }
    return text;
}
