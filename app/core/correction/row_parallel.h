// Rows of an image worked on several threads, behind one helper. Every row is independent, so
// the result is the same whatever the number of threads; tests and benchmarks can force one.
#pragma once

#include <cstdint>
#include <functional>

namespace pexora::core {

class CImageBuffer;

// 0: as many threads as the machine has (the default); 1: the calling thread only.
void SetCorrectionThreads(int threads);
int CorrectionThreads();

// Calls work(begin, end) over consecutive blocks of [0, rows), possibly in parallel.
void ForEachRowBlock(std::int64_t rows, const std::function<void(std::int64_t begin, std::int64_t end)>& work);

// Hands work(source row, target row) every picture row of two buffers of one height, from the
// top. Buffers that both lie in one piece are worked in parallel; windowed ones one row at a
// time. False when a row cannot be reached.
bool ForEachRowPair(CImageBuffer& source, CImageBuffer& target,
                    const std::function<void(const std::uint8_t* source, std::uint8_t* target)>& work);

} // namespace pexora::core
