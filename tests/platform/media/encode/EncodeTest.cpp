#include "platform/media/encode/H264CompressionSession.h"
#include "platform/media/encode/Mp4PassThroughWriter.h"
#include "platform/media/encode/PixelConverter.h"
#include "platform/media/encode/SampleMemory.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using platform::media::EncodedSample;
using platform::media::H264CompressionSession;
using platform::media::H264SessionSettings;
using platform::media::ImageView;
using platform::media::MediaTime;
using platform::media::Mp4PassThroughWriter;
using platform::media::PixelBuffer;
using platform::media::PixelConverter;
using platform::media::PixelFormat;
using platform::media::SampleMemory;

namespace {

const QColor kPalette[] = {Qt::red,  Qt::green,   Qt::blue,  Qt::yellow,
                           Qt::cyan, Qt::magenta, Qt::white, Qt::black};

// A picture whose left half shows the frame's palette colour and whose right half is grey,
// so a decoded frame tells which input it came from.
std::shared_ptr<PixelBuffer> makeFrame(PixelConverter& converter, int width, int height, int index) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(128, 128, 128));
  QPainter(&image).fillRect(0, 0, width / 2, height, kPalette[index % 8]);
  auto buffer = PixelBuffer::create(PixelFormat::Nv12, width, height);
  const ImageView view{image.constBits(), static_cast<int>(image.bytesPerLine()), width, height,
                       PixelFormat::Bgra32};
  EXPECT_TRUE(converter.convert(view, *buffer));
  return buffer;
}

struct Collected {
  std::mutex mutex;
  std::vector<EncodedSample> samples;
  void add(const EncodedSample& sample) {
    std::lock_guard lock(mutex);
    samples.push_back(sample);
  }
};

// Encodes `times.size()` frames at the given capture times (seconds) and returns what came out.
std::vector<EncodedSample> encode(
    H264SessionSettings settings, const std::vector<double>& times, bool forceKey,
    std::shared_ptr<const platform::media::VideoFormatDescription>* format = nullptr) {
  Collected collected;
  auto created = H264CompressionSession::create(settings, [&](const EncodedSample& s) { collected.add(s); });
  EXPECT_TRUE(created.ok());
  if (!created) {
    return {};
  }
  auto session = std::move(created).value();
  PixelConverter converter;
  for (size_t i = 0; i < times.size(); ++i) {
    session->encodeFrame(makeFrame(converter, settings.width, settings.height, static_cast<int>(i)),
                         MediaTime::fromSeconds(times[i], 1000000000), MediaTime(1, 60), forceKey);
    if (i % 2 == 1) {
      session->completeFrames();  // the session drops frames when it falls behind; the test wants them all
    }
  }
  session->completeFrames();
  if (format) {
    *format = session->formatDescription();
  }
  std::lock_guard lock(collected.mutex);
  return collected.samples;
}

QString writeMovie(const std::vector<EncodedSample>& samples, const QString& name) {
  const QString path = QDir(korva::test::scratchDir()).filePath(name);
  auto created = Mp4PassThroughWriter::create(path, samples.front().format);
  EXPECT_TRUE(created.ok()) << created.error().message.toStdString();
  if (!created) {
    return path;
  }
  auto writer = std::move(created).value();
  EXPECT_TRUE(writer->startSession(samples.front().presentationTime));
  for (const EncodedSample& sample : samples) {
    EXPECT_TRUE(writer->append(sample)) << writer->errorString().toStdString();
  }
  EXPECT_TRUE(writer->finish()) << writer->errorString().toStdString();
  return path;
}

}  // namespace

TEST(H264CompressionSession, ForcedKeyFramesRoundTripThroughPassThroughMovie) {
  // Captured times with a gap (frames 3 and 4 dropped), starting far from zero like a real clock.
  const std::vector<double> times = {
      1000.0, 1000.0 + 1.0 / 60, 1000.0 + 2.0 / 60, 1000.0 + 5.0 / 60, 1000.0 + 6.0 / 60, 1000.0 + 7.0 / 60};
  H264SessionSettings settings;
  settings.width = 160;
  settings.height = 100;
  settings.averageBitRate = 10944000;
  const auto samples = encode(settings, times, /*forceKey=*/true);
  ASSERT_EQ(samples.size(), times.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_TRUE(samples[i].keyFrame) << i;
    EXPECT_NEAR(samples[i].presentationTime.seconds(), times[i], 1e-6);
    EXPECT_EQ(samples[i].format, samples.front().format);
  }

  const auto movie = korva::test::decodeMovie(writeMovie(samples, "roundtrip.mp4"));
  ASSERT_TRUE(movie.error.isEmpty()) << movie.error.toStdString();
  EXPECT_EQ(movie.codecName, "h264");
  EXPECT_EQ(movie.videoTrackCount, 1);
  EXPECT_EQ(movie.width, 160);
  EXPECT_EQ(movie.height, 100);
  EXPECT_EQ(movie.packetCount, 6);
  EXPECT_EQ(movie.keyPacketCount, 6);
  ASSERT_EQ(movie.frames.size(), times.size());
  for (size_t i = 0; i < movie.frames.size(); ++i) {
    const auto& frame = movie.frames[i];
    EXPECT_TRUE(frame.keyFrame) << i;
    // Time zero is the first sample; the gap of the dropped frames stays.
    EXPECT_NEAR(frame.seconds, times[i] - times[0], 0.001) << i;
    EXPECT_TRUE(korva::test::colorsClose(korva::test::meanColor(frame.image, 40, 50), kPalette[i % 8]))
        << i << " " << korva::test::meanColor(frame.image, 40, 50).name().toStdString();
    EXPECT_TRUE(
        korva::test::colorsClose(korva::test::meanColor(frame.image, 120, 50), QColor(128, 128, 128)));
  }
  // The last frame lasts 1/60 s.
  EXPECT_NEAR(movie.durationSeconds, times.back() - times.front() + 1.0 / 60, 0.002);
}

TEST(H264CompressionSession, KeyFramesFollowSettingsAndForcing) {
  const std::vector<double> times = {0, 1.0 / 60, 2.0 / 60, 3.0 / 60, 4.0 / 60, 5.0 / 60, 6.0 / 60, 7.0 / 60};
  H264SessionSettings defaults;
  defaults.width = 64;
  defaults.height = 48;
  struct Case {
    const char* name;
    H264SessionSettings settings;
    bool force;
    bool allKey;
  };
  H264SessionSettings intervalOne = defaults;
  intervalOne.maxKeyFrameInterval = 1;
  H264SessionSettings byDuration = defaults;
  byDuration.maxKeyFrameIntervalDuration = 1.0 / 60;
  const Case cases[] = {
      {"session defaults, not forced", defaults, false, false},
      {"session defaults, forced", defaults, true, true},
      {"interval 1", intervalOne, false, true},
      {"interval of one frame's duration", byDuration, false, true},
  };
  for (const Case& c : cases) {
    const auto samples = encode(c.settings, times, c.force);
    ASSERT_EQ(samples.size(), times.size()) << c.name;
    int keys = 0;
    for (const auto& sample : samples) {
      keys += sample.keyFrame ? 1 : 0;
    }
    if (c.allKey) {
      EXPECT_EQ(keys, static_cast<int>(times.size())) << c.name;
    } else {
      EXPECT_LT(keys, static_cast<int>(times.size())) << c.name;
    }
  }
}

TEST(H264CompressionSession, RefusesUnusableSettings) {
  struct Case {
    int width, height;
    std::optional<PixelFormat> format;
  };
  const Case cases[] = {
      {0, 100, {}}, {160, -2, {}}, {161, 100, {}}, {160, 101, {}}, {160, 100, PixelFormat::Bgra32}};
  for (const Case& c : cases) {
    H264SessionSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.inputPixelFormat = c.format;
    const auto created = H264CompressionSession::create(settings, {});
    ASSERT_FALSE(created.ok()) << c.width << "x" << c.height;
    EXPECT_FALSE(created.error().message.isEmpty());
  }
}

// Colours land on their video-range BT.601 values, each 2x2 block with its own chroma, read from a crop
// of a wider picture (the padding past the crop is never taken for picture).
TEST(PixelConverter, ConvertsACropToVideoRangeNv12) {
  struct Case {
    QColor colour;
    int y, cb, cr;
  };
  const Case cases[] = {{Qt::black, 16, 128, 128}, {Qt::white, 235, 128, 128},
                        {Qt::red, 81, 90, 240},    {Qt::green, 145, 54, 34},
                        {Qt::blue, 41, 240, 110},  {QColor(128, 128, 128), 126, 128, 128}};
  constexpr int kWidth = 6;  // three 2x2 blocks a row, two rows of blocks
  constexpr int kHeight = 4;
  QImage wide(16, kHeight, QImage::Format_RGB32);
  wide.fill(QColor(255, 0, 255));  // what lies past the crop
  for (int i = 0; i < 6; ++i) {
    QPainter(&wide).fillRect((i % 3) * 2, (i / 3) * 2, 2, 2, cases[i].colour);
  }
  auto buffer = PixelBuffer::create(PixelFormat::Nv12, kWidth, kHeight);
  ASSERT_TRUE(buffer);
  PixelConverter converter;
  ASSERT_TRUE(converter.convert(ImageView{wide.constBits(), static_cast<int>(wide.bytesPerLine()), kWidth,
                                          kHeight, PixelFormat::Bgra32},
                                *buffer));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].colour.name().toStdString());
    const int bx = (i % 3) * 2;
    const int by = (i / 3) * 2;
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        EXPECT_NEAR(buffer->plane(0)[(by + dy) * buffer->stride(0) + bx + dx], cases[i].y, 2);
      }
    }
    const uint8_t* chroma = buffer->plane(1) + (by / 2) * buffer->stride(1) + bx;
    EXPECT_NEAR(chroma[0], cases[i].cb, 2);
    EXPECT_NEAR(chroma[1], cases[i].cr, 2);
  }
  // Formats and sizes that do not match are refused.
  auto wrongSize = PixelBuffer::create(PixelFormat::Nv12, kWidth + 2, kHeight);
  EXPECT_FALSE(converter.convert(ImageView{wide.constBits(), static_cast<int>(wide.bytesPerLine()), kWidth,
                                           kHeight, PixelFormat::Bgra32},
                                 *wrongSize));
}

TEST(H264CompressionSession, FramesOfTheWrongSizeProduceNoOutput) {
  H264SessionSettings settings;
  settings.width = 64;
  settings.height = 48;
  Collected collected;
  auto created = H264CompressionSession::create(settings, [&](const EncodedSample& s) { collected.add(s); });
  ASSERT_TRUE(created.ok());
  auto session = std::move(created).value();
  PixelConverter converter;
  session->encodeFrame(makeFrame(converter, 32, 48, 0), MediaTime(0, 60), MediaTime(1, 60), true);
  session->completeFrames();
  session->encodeFrame(makeFrame(converter, 64, 48, 1), MediaTime(1, 60), MediaTime(1, 60), true);
  session->completeFrames();
  ASSERT_EQ(collected.samples.size(), 1u);
  EXPECT_EQ(collected.samples[0].presentationTime, MediaTime(1, 60));
  EXPECT_EQ(session->droppedFrameCount(), 1u);
}

TEST(Mp4PassThroughWriter, ReportsFailuresInsteadOfWriting) {
  H264SessionSettings settings;
  settings.width = 64;
  settings.height = 48;
  std::shared_ptr<const platform::media::VideoFormatDescription> format;
  const auto samples = encode(settings, {5.0, 5.0 + 1.0 / 60}, true, &format);
  ASSERT_EQ(samples.size(), 2u);

  const auto nowhere = Mp4PassThroughWriter::create("/nonexistent-folder/x.mp4", format);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.error().message.isEmpty());
  EXPECT_FALSE(Mp4PassThroughWriter::create(QDir(korva::test::scratchDir()).filePath("n.mp4"), nullptr).ok());

  const QString path = QDir(korva::test::scratchDir()).filePath("refused.mp4");
  auto created = Mp4PassThroughWriter::create(path, format);
  ASSERT_TRUE(created.ok());
  auto writer = std::move(created).value();
  EXPECT_FALSE(writer->append(samples[0])) << "append before the session starts";
  auto createdLate = Mp4PassThroughWriter::create(path, format);
  ASSERT_TRUE(createdLate.ok());
  auto late = std::move(createdLate).value();
  ASSERT_TRUE(late->startSession(samples[1].presentationTime));
  EXPECT_FALSE(late->append(samples[0])) << "a sample before the session start";
  EXPECT_FALSE(late->isWriting());
  EXPECT_FALSE(late->append(samples[1])) << "a failed writer stays failed";
  EXPECT_FALSE(late->finish());
}

// Samples of many sizes, some past a block's end and some too large for a block, each keep their own
// bytes while they live, whichever others are let go and after the memory they came from is gone.
TEST(SampleMemory, EachSampleKeepsItsBytesUntilItIsLetGo) {
  auto byte = [](size_t sample, size_t offset) { return static_cast<uint8_t>(sample * 31 + offset * 7); };
  std::vector<EncodedSample> kept;
  {
    SampleMemory memory(SampleMemory::kDefaultBlockSize);
    std::vector<EncodedSample> all;
    for (size_t i = 0; i < 60; ++i) {
      // 1 byte to 1.5 MB: most share blocks, every seventh has an allocation of its own.
      const size_t size = i % 7 == 6 ? size_t{1536} << 10 : 1 + (i * 104729) % (300 << 10);
      std::vector<uint8_t> bytes(size);
      for (size_t j = 0; j < size; ++j) {
        bytes[j] = byte(i, j);
      }
      EncodedSample sample;
      sample.data = memory.copy(bytes.data(), size, &sample.storage);
      ASSERT_EQ(static_cast<size_t>(sample.data.size()), size);
      all.push_back(sample);
    }
    // Every other sample is let go, so blocks end up half used and some wholly unused.
    for (size_t i = 0; i < all.size(); i += 2) {
      kept.push_back(all[i]);
    }
  }
  ASSERT_EQ(kept.size(), 30u);
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = k * 2;
    const QByteArray& data = kept[k].data;
    size_t wrong = 0;
    for (size_t j = 0; j < static_cast<size_t>(data.size()); ++j) {
      wrong += static_cast<uint8_t>(data[static_cast<qsizetype>(j)]) != byte(i, j) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "sample " << i;
  }
}

// Used like the ring: the newest samples are held and the oldest let go, so blocks are emptied and
// filled again while later samples still live; the oldest held sample is intact at every step.
TEST(SampleMemory, BlocksFilledAgainLeaveHeldSamplesIntact) {
  auto byte = [](size_t sample, size_t offset) { return static_cast<uint8_t>(sample * 13 + offset * 3); };
  SampleMemory memory(SampleMemory::kDefaultBlockSize);
  std::deque<std::pair<size_t, EncodedSample>> window;
  for (size_t i = 0; i < 240; ++i) {
    const size_t size = 1000 + (i * 7919) % (400 << 10);
    std::vector<uint8_t> bytes(size);
    for (size_t j = 0; j < size; ++j) {
      bytes[j] = byte(i, j);
    }
    EncodedSample sample;
    sample.data = memory.copy(bytes.data(), size, &sample.storage);
    window.emplace_back(i, sample);
    if (window.size() > 30) {
      window.pop_front();
    }
    const auto& [oldest, held] = window.front();
    size_t wrong = 0;
    for (size_t j = 0; j < static_cast<size_t>(held.data.size()); ++j) {
      wrong += static_cast<uint8_t>(held.data[static_cast<qsizetype>(j)]) != byte(oldest, j) ? 1 : 0;
    }
    ASSERT_EQ(wrong, 0u) << "sample " << oldest << " after " << i;
  }
}

// A ring keeps its full blocks and the one being filled, nothing more: a block whose samples are all let
// go is given back to the system at once, while the memory lives on.
TEST(SampleMemory, ABlockGoesBackToTheSystemWithItsLastSample) {
  SampleMemory memory(SampleMemory::kDefaultBlockSize);
  const std::vector<uint8_t> bytes(SampleMemory::kDefaultBlockSize / 4, 7);
  std::vector<EncodedSample> firstBlock(4);
  for (EncodedSample& sample : firstBlock) {
    sample.data = memory.copy(bytes.data(), bytes.size(), &sample.storage);
  }
  EncodedSample inNextBlock;
  inNextBlock.data = memory.copy(bytes.data(), bytes.size(), &inNextBlock.storage);
  ASSERT_NE(inNextBlock.storage, firstBlock.front().storage) << "four quarters fill a block";

  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* firstPage =
      reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(firstBlock.front().data.constData()) / page * page);
  unsigned char resident = 0;
  ASSERT_EQ(mincore(firstPage, page, &resident), 0);
  firstBlock.clear();
  EXPECT_EQ(mincore(firstPage, page, &resident), -1) << "the emptied block is still mapped";
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(static_cast<uint8_t>(inNextBlock.data.front()), 7);
}

// The end of a block that the next sample did not fit into goes back to the system once a new block is
// started; the samples in the block stay intact.
TEST(SampleMemory, ABlockEndNoSampleFitsIntoGoesBackToTheSystem) {
  SampleMemory memory(SampleMemory::kDefaultBlockSize);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t quarter = SampleMemory::kDefaultBlockSize / 4;
  // Three quarters and a quarter less two pages fill the first block; the last quarter starts a new one.
  const std::vector<size_t> sizes{quarter, quarter, quarter, quarter - 2 * page, quarter};
  std::vector<EncodedSample> samples(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<uint8_t> bytes(sizes[i], static_cast<uint8_t>(i + 1));
    samples[i].data = memory.copy(bytes.data(), bytes.size(), &samples[i].storage);
  }
  ASSERT_EQ(samples[3].storage, samples[0].storage);
  ASSERT_NE(samples[4].storage, samples[0].storage) << "the last sample starts a new block";

  const auto usedEnd = reinterpret_cast<uintptr_t>(samples[3].data.constData()) + sizes[3];
  auto* pastUsed = reinterpret_cast<void*>((usedEnd + page - 1) / page * page);
  unsigned char resident = 0;
  EXPECT_EQ(mincore(pastUsed, page, &resident), -1) << "the unused end of the first block is still mapped";
  EXPECT_EQ(errno, ENOMEM);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].data.count(static_cast<char>(i + 1)), static_cast<qsizetype>(sizes[i]));
  }
}
