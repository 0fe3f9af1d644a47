// Whole-picture kernels worked in bands on several threads give the same
// pixels and the same progress texts as on one thread; the band runner
// covers every item once and reports on the calling thread.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imageops/mdlEffect.h"
#include "imageops/mdlFilter.h"
#include "imageops/rowBands.h"

namespace qp {
namespace {

// Restores the processor-count default after each test.
class Bands : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left a test early, so a forced thread count cannot leak into
    // the next test.
    void TearDown() override { SetBandThreads(0); }
};

// mt19937 yields the same sequence for a given seed on every platform, so a reported pixel
// position can be reproduced. The top byte is set to 0xff because Format_RGB32 expects it.
QImage NoisePicture(int w, int h, uint32_t seed) {
    std::mt19937 gen(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xff000000u | (gen() & 0xffffffu);
    }
    return img;
}

TEST_F(Bands, EveryItemIsWorkedOnceAndProgressComesFromTheCallingThread) {
    // The last value, 5, is still set at the closing check, so the single band there comes from
    // the pixel count and not from a lack of threads.
    for (int threads : {1, 2, 3, 5}) {
        SetBandThreads(threads);
        for (int grain : {1, 7, 128}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, grain " << grain);
            // Starting at 3 shows whether grains are counted from the first item: with grain 7,
            // bands may begin at 3, 10, 17 and so on. The 1000 items do not divide evenly by 7 or
            // 128, so the last grain is short.
            const int first = 3, last = 1002;
            const BandPlan plan = PlanBands(first, last, kBandMinPixels, grain);
            EXPECT_EQ(plan.count > 1, threads > 1);
            // Indexed by item number, so entries 0 to 2 are there to catch work done before the
            // first item. The counters and badSlot are atomic because bands on several threads
            // write them.
            std::vector<std::atomic<int>> worked(size_t(last + 1));
            std::atomic<bool> badSlot{false};
            std::vector<int64_t> reports;
            const auto caller = std::this_thread::get_id();
            bool reportedElsewhere = false;
            RunInBands(
                plan,
                [&](const Band& band, BandTicker& ticker) {
                    if (band.slot < 0 || band.slot >= plan.threads) badSlot = true;
                    if ((band.first - first) % grain != 0) badSlot = true;
                    for (int i = band.first; i <= band.last; ++i) {
                        ++worked[size_t(i)];
                        ticker.Done(1);
                    }
                },
                [&](int64_t done) {
                    reportedElsewhere = reportedElsewhere || std::this_thread::get_id() != caller;
                    reports.push_back(done);
                });
            EXPECT_FALSE(badSlot);
            EXPECT_FALSE(reportedElsewhere);
            // A count of 0 inside the range means a gap between bands, a count of 2 an overlap.
            for (int i = 0; i <= last; ++i) EXPECT_EQ(worked[size_t(i)].load(), i >= first ? 1 : 0) << i;
            ASSERT_FALSE(reports.empty());
            // Reports are running totals, not increments: equal neighbours pass, a drop does not,
            // and the last must be all 1000 items.
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
            EXPECT_EQ(reports.back(), last - first + 1);
        }
    }
    // Below a megapixel a pass keeps to one band.
    EXPECT_EQ(PlanBands(0, 999, kBandMinPixels - 1).count, 1);
}

TEST_F(Bands, AFailingBandFailsThePassAfterTheOthersEnd) {
    SetBandThreads(2);
    const BandPlan plan = PlanBands(0, 99, kBandMinPixels);
    // With a single band there would be no index 1 to throw, so the expectations below depend on
    // this.
    ASSERT_GT(plan.count, 1);
    std::atomic<int> ended{0};
    EXPECT_THROW(RunInBands(plan,
                            [&](const Band& band, BandTicker&) {
                                if (band.index == 1) throw std::runtime_error("band failed");
                                ++ended;
                            }),
                 std::runtime_error);
    // The exception may reach the caller only after the other bands have finished. An early return
    // would leave this count short, with bands still using locals of this stack frame.
    EXPECT_EQ(ended.load(), plan.count - 1);
}

struct Kernel {
    const char* name;
    std::function<void(QImage&, std::vector<QString>& texts)> run;
};

// Each run builds its own context, parameters and copy of the area, so nothing carries over from
// the one-thread run to the runs compared with it. The seed is fixed because different random
// numbers would look like a fault in the banding.
std::function<void(QImage&, std::vector<QString>&)> FilterKernel(int filter, FilterArea area = FilterArea::Whole()) {
    return [filter, area](QImage& img, std::vector<QString>& texts) {
        FilterContext context;
        FilterArea a = area;
        FilterParams params;
        params.ReplaceFromColor = 0x00102030;
        params.ReplaceToColor = 0x00405060;
        params.Seed = 77;
        const auto caller = std::this_thread::get_id();
        FilterPicture(filter, img, a, params, context, [&](const FilterProgress& p) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            texts.push_back(p.text);
        });
    };
}

// The texts argument is left untouched, so for effects the later comparison of texts is between
// two empty lists.
std::function<void(QImage&, std::vector<QString>&)> EffectKernel(int effect, float angle = 0, float factor = 1) {
    return [=](QImage& img, std::vector<QString>&) {
        EffectContext context;
        EffectSettings settings;
        settings.RotateAngle = angle;
        settings.ResizeFactorX = settings.ResizeFactorY = factor;
        EffectPicture(effect, img, 0x00C0C0C0, 2, settings, context);
    };
}

TEST_F(Bands, KernelsGiveTheSamePixelsOnOneTwoAndThreeThreads) {
    // Just over a megapixel: every kernel below splits into bands.
    const QImage picture = NoisePicture(1100, 1000, 5);
    // 1100 x 1000 is 1,100,000 pixels. Were the threshold raised above that, each pass would stay
    // in one band and the comparison would prove nothing.
    ASSERT_GE(int64_t(picture.width()) * picture.height(), kBandMinPixels);
    // A Filter area with edges inside the picture, still over a megapixel.
    const FilterArea inner{-3, 7, 1090, 995};
    // Counter-clockwise turns are written as 360 minus the angle: 135 CCW is 225.
    const Kernel kernels[] = {
        {"Black & White", FilterKernel(kFilterBlackWhite)},
        {"Blur", FilterKernel(kFilterBlur)},
        {"Blur of an inner area", FilterKernel(kFilterBlur, inner)},
        {"Brightness", FilterKernel(kFilterBrightness)},
        {"Crease", FilterKernel(kFilterCrease)},
        {"Darkness", FilterKernel(kFilterDarkness)},
        {"Diffuse", FilterKernel(kFilterDiffuse)},
        {"Diffuse of an inner area", FilterKernel(kFilterDiffuse, inner)},
        {"Emboss", FilterKernel(kFilterEmboss)},
        {"Emboss of an inner area", FilterKernel(kFilterEmboss, inner)},
        {"Gray Black & White", FilterKernel(kFilterGrayBlackWhite)},
        {"Grayscale", FilterKernel(kFilterGrayscale)},
        {"Replace Colors", FilterKernel(kFilterReplaceColors)},
        {"Sharpen", FilterKernel(kFilterSharpen)},
        {"Sharpen of an inner area", FilterKernel(kFilterSharpen, inner)},
        {"Snow", FilterKernel(kFilterSnow)},
        {"Wave", FilterKernel(kFilterWave)},
        {"Wave of an inner area", FilterKernel(kFilterWave, inner)},
        {"Flip horizontal", EffectKernel(kEffectFlipHorizontal)},
        {"Flip vertical", EffectKernel(kEffectFlipVertical)},
        {"Invert", EffectKernel(kEffectInvert)},
        {"Resize 50%", EffectKernel(kEffectResize, 0, 0.5f)},
        {"Resize 175%", EffectKernel(kEffectResize, 0, 1.75f)},
        {"By 45 CW", EffectKernel(kEffectRotate, 45)},
        {"By 90 CW", EffectKernel(kEffectRotate, 90)},
        {"By 135 CW", EffectKernel(kEffectRotate, 135)},
        {"By 135 CCW", EffectKernel(kEffectRotate, 225)},
        {"By 90 CCW", EffectKernel(kEffectRotate, 270)},
        {"By 45 CCW", EffectKernel(kEffectRotate, 315)},
    };
    for (const Kernel& k : kernels) {
        SCOPED_TRACE(k.name);
        // The reference is the one-thread result, not stored pixels, so a change that alters a
        // kernel equally at each thread count still passes.
        SetBandThreads(1);
        QImage expected = picture.copy();
        std::vector<QString> expectedTexts;
        k.run(expected, expectedTexts);
        for (int threads : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            SetBandThreads(threads);
            QImage got = picture.copy();
            std::vector<QString> texts;
            k.run(got, texts);
            // Fatal, because the loops below use the size of got to index rows of expected.
            ASSERT_EQ(got.size(), expected.size());
            // The post-increment in the loop is 0 just at the first mismatch, so the position is
            // recorded once while the count goes on.
            int differing = 0, firstX = -1, firstY = -1;
            for (int y = 0; y < got.height(); ++y) {
                const auto* a = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
                const auto* b = reinterpret_cast<const uint32_t*>(got.constScanLine(y));
                for (int x = 0; x < got.width(); ++x)
                    if (a[x] != b[x] && differing++ == 0) firstX = x, firstY = y;
            }
            EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
            EXPECT_EQ(texts, expectedTexts);
        }
    }
}

}  // namespace
}  // namespace qp
