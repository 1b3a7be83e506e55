#pragma once

#include <functional>
#include <string>

namespace teroa {

// A new UUID version 4 as 36 lower-case hyphenated characters, from the OS random source.
std::string new_uuid_v4();

// Replaces the id source for the lifetime of the object (tests fix ids with it).
class ScopedIdSource {
public:
    explicit ScopedIdSource(std::function<std::string()> source);
    ~ScopedIdSource();
    ScopedIdSource(const ScopedIdSource&) = delete;
    ScopedIdSource& operator=(const ScopedIdSource&) = delete;

private:
    std::function<std::string()> previous_;
};

}  // namespace teroa
