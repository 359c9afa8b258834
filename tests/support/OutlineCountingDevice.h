#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSize>

namespace korva::test {

// A paint device of a given size (72 dots per inch, one pixel a unit) that draws nothing and counts the
// path elements and polygon points handed to its paint engine: how much outline a drawing asks to have
// filled or stroked, whatever the rasteriser makes of it and however fast the machine is. Images drawn on
// it are counted apart.
class OutlineCountingDevice : public QPaintDevice {
 public:
  explicit OutlineCountingDevice(QSize size) : m_size(size) {}

  QPaintEngine* paintEngine() const override { return &m_engine; }
  qint64 outlineElements() const { return m_engine.elements; }
  int images() const { return m_engine.images; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return m_size.width();
      case PdmHeight:
        return m_size.height();
      case PdmWidthMM:
        return qRound(m_size.width() * 25.4 / 72.0);
      case PdmHeightMM:
        return qRound(m_size.height() * 25.4 / 72.0);
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 72;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPath(const QPainterPath& path) override { elements += path.elementCount(); }
    using QPaintEngine::drawPolygon;
    void drawPolygon(const QPointF*, int pointCount, PolygonDrawMode) override { elements += pointCount; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++images; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
      ++images;
    }
    Type type() const override { return QPaintEngine::User; }

    qint64 elements = 0;
    int images = 0;
  };

  QSize m_size;
  mutable Engine m_engine;
};

}  // namespace korva::test
