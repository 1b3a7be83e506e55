#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace teroa::platform {

// Shared state registered once per type and handed to commands and handlers by its type.
// Looking an object up takes no lock of the object itself.
class StateRegistry {
public:
    // A second registration of the same type replaces nothing: the first one stays.
    template <class T>
    bool manage(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> held(mutex_);
        return objects_.emplace(std::type_index(typeid(T)), std::move(object)).second;
    }

    // Null when no object of that type is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> held(mutex_);
        auto found = objects_.find(std::type_index(typeid(T)));
        if (found == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace teroa::platform
