// Media samples and the memory allocator.
#include <gtest/gtest.h>

#include <thread>

#include "platform/dshow/allocator.h"

namespace {

// The first test writes a sample's properties through the versioned record and reads them back
// through the separate getters, with the size field deciding how much is taken. The second takes
// an allocator through its states: sizes are set, memory is committed, buffers go out and return,
// and a decommit ends the waiting. Its steps depend on each other, since the pool has one buffer
// and who holds it decides what the next request returns.
TEST(MediaSample, PropertiesApplyOnlyTheFieldsTheRecordCovers) {
    ComPtr<CMediaSample> sample(new CMediaSample(64));
    AM_SAMPLE2_PROPERTIES p{};
    ASSERT_EQ(sample->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p)), S_OK);
    EXPECT_EQ(p.lActual, 64);
    EXPECT_EQ(p.dwStreamId, AM_STREAM_MEDIA);
    p.cbData = kSamplePropertiesTimesBytes;  // up to the stop time
    p.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT;
    p.tStart = 10;
    p.tStop = 20;
    p.lActual = 8;
    p.dwStreamId = AM_STREAM_CONTROL;  // not covered: stays
    ASSERT_EQ(sample->SetProperties(sizeof p, reinterpret_cast<const BYTE*>(&p)), S_OK);
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(stop, 20);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 8);
    AM_SAMPLE2_PROPERTIES back{};
    sample->GetProperties(sizeof back, reinterpret_cast<BYTE*>(&back));
    EXPECT_EQ(back.dwStreamId, AM_STREAM_MEDIA);

    p.cbData = sizeof p;
    // One byte more than the 64 the sample holds; both ways of setting the length refuse it.
    p.lActual = 65;
    EXPECT_EQ(sample->SetProperties(sizeof p, reinterpret_cast<const BYTE*>(&p)),
              VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
    // With a start and no stop the getter still succeeds, but with a code of its own, so callers
    // must not compare against S_OK alone.
    start = 5;
    sample->SetTime(&start, nullptr);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    sample->SetTime(nullptr, nullptr);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
}

TEST(MemAllocator, PoolOfBuffersAndDecommit) {
    ComPtr<IMemAllocator> allocator = CMemAllocator::Create();
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    // One buffer of 100 bytes, aligned to 1, with no prefix. A single buffer makes the pool run
    // dry at the second request.
    ALLOCATOR_PROPERTIES want{1, 100, 1, 0}, got{};
    ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
    EXPECT_EQ(got.cBuffers, 1);
    EXPECT_EQ(got.cbBuffer, 100);
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&want, &got), VFW_E_ALREADY_COMMITTED);

    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetSize(), 100);
    IMediaSample* second = nullptr;
    // Without the flag this call would block for good, as the one buffer is held by this same
    // thread.
    EXPECT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    sample->Release();  // back to the pool
    ASSERT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);

    // A waiting GetBuffer gives up when the allocator is decommitted.
    HRESULT waited = S_OK;
    std::thread waiter([&] {
        IMediaSample* s = nullptr;
        waited = allocator->GetBuffer(&s, nullptr, nullptr, 0);
    });
    // Gives the waiter time to block. If it starts late the result is the same, because a
    // decommitted allocator refuses the request outright.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    allocator->Decommit();
    // The join has to come before waited is read, as the other thread writes it.
    waiter.join();
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
    second->Release();  // the last sample out frees the memory; the allocator lives on
}

}  // namespace
