#include "file_test_support.hpp"

#include "marlek_link_json/mrb/mrb_importer.hpp"
#include "marlek_link_json/xml/mxml_importer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace file_test;

namespace {

// Sanitizers reserve far more address space than any limit a test can set.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

constexpr rlim_t ADDRESS_SPACE = rlim_t{1} << 30;
constexpr off_t FILE_SIZE = off_t{4} << 30;

// A file of `size` bytes that takes no room on the disk.
void makeSparseFile(const std::filesystem::path& path, off_t size)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    ::close(descriptor);
}

template <typename Result>
ErrorCodeEnum codeOf(const Result& result)
{
    return result ? ErrorCodeEnum::NONE : result.error().getErrorCodeEnum();
}

// The code of each import, made in a child whose address space is limited
// and sent back on a pipe; empty when the child failed.
std::vector<ErrorCodeEnum> codesUnderTheLimit(const std::vector<std::function<ErrorCodeEnum()>>& imports)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const rlimit limit{ADDRESS_SPACE, ADDRESS_SPACE};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(2);
        }
        for (const auto& import : imports) {
            ErrorCodeEnum code = ErrorCodeEnum::NONE;
            try {
                code = import();
            } catch (...) {
                ::_exit(3);
            }
            if (::write(pipeEnds[1], &code, sizeof code) != sizeof code) {
                ::_exit(4);
            }
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::vector<ErrorCodeEnum> codes;
    ErrorCodeEnum code = ErrorCodeEnum::NONE;
    while (::read(pipeEnds[0], &code, sizeof code) == sizeof code) {
        codes.push_back(code);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child ended with status " << status;
        return {};
    }
    return codes;
}

} // namespace

// A file larger than the process may hold fails every import with
// OUT_OF_MEMORY instead of throwing.
TEST(ImportMemoryLimit, AFileLargerThanTheProcessMayHoldIsOutOfMemory)
{
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer's reserved address space leaves no room for the limit";
    }
    TempFolder folder;
    const auto huge = folder / "huge.bin";
    makeSparseFile(huge, FILE_SIZE);

    const auto codes = codesUnderTheLimit({
        [&] { return codeOf(MrbImporter().importFromFile(huge)); },
        [&] { return codeOf(MXml::MXmlImporter().importFromFile(huge)); },
    });
    EXPECT_EQ(codes, (std::vector<ErrorCodeEnum>{ErrorCodeEnum::OUT_OF_MEMORY, ErrorCodeEnum::OUT_OF_MEMORY}));
}
