#pragma once

#include <qcustomplot.h>

#include <vector>

namespace orventa {

// The band of hours on a chart: each hour drawn from its lowest to its
// highest value over its width in time. Hours that share a column of pixels
// (a year is 8,760 of them) are joined into one bar of that column, so that
// the band costs at most a rectangle a column however many hours it holds;
// an hour without values leaves its time empty.
class HourBand : public QCPAbstractPlottable {
    Q_OBJECT

  public:
    struct Hour {
        double from = 0;  // seconds since 1970 (UTC)
        double to = 0;
        double low = 0;
        double high = 0;
    };

    HourBand(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // The hours in time order.
    void SetHours(std::vector<Hour> hours);

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

  protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

  private:
    std::vector<Hour> hours_;
};

}  // namespace orventa
