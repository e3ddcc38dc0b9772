#pragma once
// One running copy per program file and user: a lock file in the temporary
// folder, held with flock for the life of the process. A file that nobody
// holds (left by a crash) is simply taken.

#include <stdexcept>
#include <string>

namespace vantrel {

// Another process holds the lock.
class AlreadyRunning : public std::runtime_error {
public:
    AlreadyRunning() : std::runtime_error("another instance holds the lock") {}
};

class InstanceLock {
public:
    // Throws AlreadyRunning, or std::system_error/std::runtime_error for any other failure.
    explicit InstanceLock(const std::string& lock_path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock file's path for this program file and user, in the temporary folder.
    static std::string path_for(const std::string& program_path);

private:
    int fd_ = -1;
};

// The resolved path of the running executable.
std::string program_path();

}  // namespace vantrel
