#pragma once
// Counts every operator new of the program, in every thread. It replaces the global operators, so only the
// one .cpp of a benchmark program includes it (each *Bench.cpp is a program of its own).
#include <atomic>
#include <cstdlib>
#include <new>

namespace BenchAlloc {
inline std::atomic<long long> operatorNews{0};
} // namespace BenchAlloc

void *operator new(std::size_t size)
{
    BenchAlloc::operatorNews.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
