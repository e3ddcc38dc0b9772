/*
 * Checks that console::say, console::say_error and ConsoleBatch keep every line whole while eight
 * threads write at once. The standard stream is pointed at an unbuffered writer into a pipe, and
 * another thread reads the pipe meanwhile. A second test checks that a batch writes only when its
 * gathered bytes reach the limit, on flush, or when it is destroyed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "support/console.h"

namespace vantrel {
namespace {

// A stream buffer that hands every piece it is given straight to a pipe, so a
// line written in two pieces can have another thread's piece between them.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(int fd) : fd_(fd) {}

protected:
    // No put area is ever set, so every single character the stream writes arrives here. An eof
    // argument is only a flush request and reports success.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return put(&ch, 1) ? c : traits_type::eof();
    }
    // Returning 0 on failure tells the stream that nothing was written.
    std::streamsize xsputn(const char* s, std::streamsize n) override { return put(s, n) ? n : 0; }

private:
    bool put(const char* s, std::streamsize n) {
        while (n > 0) {
            // write may accept only part of the data, so the loop moves past what was written
            // until all of it is out. A negative result ends the attempt with failure.
            const ssize_t done = ::write(fd_, s, static_cast<size_t>(n));
            if (done < 0) return false;
            s += done;
            n -= done;
        }
        return true;
    }
    int fd_;
};

// Everything the writers put into a pipe, read while they write.
class PipeCapture {
public:
    PipeCapture() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
        // The reader drains the pipe while the writers run. Without it, the pipe's fixed capacity
        // would fill and block every writer.
        reader_ = std::thread([this] {
            char chunk[4096];
            for (ssize_t n; (n = ::read(fds_[0], chunk, sizeof chunk)) > 0;) text_.append(chunk, static_cast<size_t>(n));
        });
    }
    ~PipeCapture() { finish(); }
    int fd() const { return fds_[1]; }
    // Closes the writing end and returns all that came through.
    const std::string& finish() {
        // joinable is false after the first call, so the destructor's second call to finish closes
        // nothing again.
        if (reader_.joinable()) {
            ::close(fds_[1]);
            // Closing the write end first lets read return 0 once the data is drained, which ends
            // the reader's loop.
            reader_.join();
            ::close(fds_[0]);
        }
        return text_;
    }

private:
    int fds_[2];
    std::thread reader_;
    std::string text_;
};

constexpr int kThreads = 8;
constexpr int kLines = 2000;

std::string line_of(int thread, int k) {
    // The padding of k % 97 characters varies the line length (k = 100 adds 3), so pieces of many
    // sizes interleave.
    return "thread " + std::to_string(thread) + " line " + std::to_string(k) + " " + std::string(k % 97, 'x') + ".";
}

// Every line came out whole, each thread's in its order, none lost.
void expect_whole_lines(const std::string& text) {
    std::vector<int> next(kThreads, 0);
    std::istringstream in(text);
    size_t count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        int thread = -1, k = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &k), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        // Each thread's k must be the next one expected, so a torn, reordered or lost line fails
        // here.
        ASSERT_EQ(line, line_of(thread, next[thread])) << "line " << count;
        ++next[thread];
    }
    // 8 threads × 2000 lines = 16000 lines in all.
    EXPECT_EQ(count, size_t{kThreads} * kLines);
    EXPECT_TRUE(text.empty() || text.back() == '\n');
}

template <typename Write>
std::string run_writers(std::ostream& stream, PipeCapture& pipe, Write write) {
    PipeBuffer buffer(pipe.fd());
    std::streambuf* const saved = stream.rdbuf(&buffer);
    std::vector<std::thread> threads;
    // write is captured by reference, and it lives until every thread has been joined below.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([t, &write] { write(t); });
    for (std::thread& thread : threads) thread.join();
    // The stream gets its own buffer back before finish closes the pipe, so later output does not
    // go to a closed descriptor.
    stream.rdbuf(saved);
    return pipe.finish();
}

TEST(Console, LinesOfManyThreadsComeOutWhole) {
    struct Case {
        const char* name;
        std::ostream& stream;
        void (*write)(int thread);
    } cases[] = {
        {"say", std::cout,
         [](int t) {
             for (int k = 0; k < kLines; ++k) console::say(line_of(t, k));
         }},
        {"say_error", std::cerr,
         [](int t) {
             for (int k = 0; k < kLines; ++k) console::say_error(line_of(t, k));
         }},
        // Small batches, so that they fill and go out while the others write.
        {"batch", std::cout,
         [](int t) {
             // A limit of 300 bytes fills after a few lines, so one thread's batch is written
             // while the others are still gathering.
             ConsoleBatch batch(std::cout, 300);
             for (int k = 0; k < kLines; ++k) batch.add(line_of(t, k));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeCapture pipe;
        expect_whole_lines(run_writers(c.stream, pipe, c.write));
    }
}

TEST(Console, BatchWritesWhatGatheredOnFlushOnly) {
    std::ostringstream out;
    {
        ConsoleBatch batch(out, 12);
        batch.add("one");
        batch.add("two");
        EXPECT_EQ(out.str(), "");
        batch.add("three");  // 14 bytes gathered: out they go
        EXPECT_EQ(out.str(), "one\ntwo\nthree\n");
        // "four" alone stays under the limit, so it waits.
        batch.add("four");
        EXPECT_EQ(out.str(), "one\ntwo\nthree\n");
        batch.flush();
        EXPECT_EQ(out.str(), "one\ntwo\nthree\nfour\n");
        batch.add("five");
    }
    // The batch's destructor writes what was still gathered.
    EXPECT_EQ(out.str(), "one\ntwo\nthree\nfour\nfive\n");
}

}  // namespace
}  // namespace vantrel
