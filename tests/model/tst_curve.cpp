/*
 * Compares the value and slope of a cubic easing curve with reference figures, and checks its
 * ends, its limits and the list of named shapes. The reference value comes from a support header
 * and the reference slope is measured from that value, so slopeAt is not checked against its own
 * formula. Separate tests cover the ends, where the derivative of x can be zero and a plain dy/dx
 * would fail.
 */
#include "model/bilingual.h"
#include "model/curve.h"
#include "support/curvereference.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace kr;

namespace {

double referenceValue(const Curve &c, double x)
{
    return curveref::eased(c, x);
}

// Central difference over 2h. x has to stay more than h away from 0 and 1 so that both samples lie
// on the curve; the caller's x runs from 0.005 to 0.995.
double referenceSlope(const Curve &c, double x)
{
    const double h = 1e-6;
    return (referenceValue(c, x + h) - referenceValue(c, x - h)) / (2 * h);
}

} // namespace

class TestCurve : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setLanguage(English); }

    void defaultCurve()
    {
        const Curve c;
        QCOMPARE(c.x1, 0.42);
        QCOMPARE(c.y1, 0.0);
        QCOMPARE(c.x2, 0.58);
        QCOMPARE(c.y2, 1.0);
    }

    void shapesAgainstReference_data()
    {
        QTest::addColumn<int>("shape");
        for (int i = 0; i < 5; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
        QTest::newRow("default") << -1;
        QTest::newRow("overshoot") << -2;
    }

    void shapesAgainstReference()
    {
        QFETCH(int, shape);
        Curve c;
        if (shape >= 0)
            c = curveShapes().at(shape).curve;
        else if (shape == -2)
            c = Curve{0.3, -0.4, 0.7, 1.6};
        for (int i = 1; i < 200; ++i) {
            const double x = i / 200.0;
            QVERIFY2(std::fabs(c.valueAt(x) - referenceValue(c, x)) < 1e-8,
                     qPrintable(QString("value at %1").arg(x)));
            const double ref = referenceSlope(c, x);
            // The tolerance grows with the slope: 1e-4 up to a slope of 1, but 5e-4 at a slope of
            // 5.
            QVERIFY2(
                std::fabs(c.slopeAt(x) - ref) < 1e-4 * std::max(1.0, std::fabs(ref)),
                qPrintable(QString("slope at %1: %2 vs %3").arg(x).arg(c.slopeAt(x)).arg(ref)));
        }
    }

    void ends_data()
    {
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y2");
        QTest::newRow("default") << 0.42 << 0.0 << 0.58 << 1.0;
        QTest::newRow("operator") << 0.4 << 0.0 << 0.2 << 1.0;
        QTest::newRow("overshoot") << 0.2 << 2.0 << 0.8 << -1.0;
        // x1 = x2 = 1 makes x'(1) zero, and x1 = 0 in the next row makes x'(0) zero. The isfinite
        // checks in ends() are there for these two cases.
        QTest::newRow("flat ends") << 1.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("flat start") << 0.0 << 0.5 << 0.0 << 0.5;
    }

    void ends()
    {
        QFETCH(double, x1);
        QFETCH(double, y1);
        QFETCH(double, x2);
        QFETCH(double, y2);
        const Curve c{x1, y1, x2, y2};
        for (double x : {-5.0, -1e-12, 0.0}) {
            // QCOMPARE on doubles uses a relative tolerance, so only an exact zero passes here.
            QCOMPARE(c.valueAt(x), 0.0);
            QCOMPARE(c.solve(x), 0.0);
        }
        for (double x : {1.0, 1.0 + 1e-12, 7.0}) {
            QCOMPARE(c.valueAt(x), 1.0);
            QCOMPARE(c.solve(x), 1.0);
        }
        for (int i = 0; i <= 100; ++i) {
            const double x = i / 100.0;
            QVERIFY(std::isfinite(c.valueAt(x)));
            QVERIFY2(std::isfinite(c.slopeAt(x)), qPrintable(QString::number(x)));
        }
    }

    void linearCurve()
    {
        const Curve c{0, 0, 1, 1};
        // With these handles x and y are the same polynomial in t, so y = x. Both derivatives are
        // zero at the ends, and the slope there still has to come out as 1 rather than 0 / 0.
        for (int i = 0; i <= 50; ++i) {
            const double x = i / 50.0;
            QVERIFY(std::fabs(c.valueAt(x) - x) < 1e-9);
            QVERIFY(std::fabs(c.slopeAt(x) - 1.0) < 1e-6);
        }
    }

    void operatorStartsFromRest() { QCOMPARE(curveShapes().at(0).curve.slopeAt(0), 0.0); }

    void degenerateDerivativeAtEnd()
    {
        // x'(1) = 0: the slope is taken just inside the curve.
        const Curve c{1, 0, 1, 1};
        const double s = c.slopeAt(1);
        QVERIFY(std::isfinite(s));
        // At t = 1 - 1e-4, dx is 3e-8 and dy is about 6e-4, so the slope is about 19998. The
        // figure depends directly on the distance kept from the end.
        const double t = 1 - 1e-4, u = 1 - t;
        const double dx = 3 * u * u * 1 + 6 * u * t * 0 + 3 * t * t * 0;
        const double dy = 3 * u * u * 0 + 6 * u * t * 1 + 3 * t * t * 0;
        QCOMPARE(s, dy / dx);
    }

    void clamp()
    {
        // x is limited to 0..1 and y to -1..2, which leaves room for overshoot.
        Curve c{1.5, 3, -0.2, -2};
        c.clamp();
        QCOMPARE(c, (Curve{1, 2, 0, -1}));
        // NaN passes through clamp() unchanged, so clamping does not prove that a curve is finite.
        Curve n{std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5, 0.5};
        n.clamp();
        QVERIFY(std::isnan(n.x1));
    }

    void shapes()
    {
        setLanguage(English);
        const QList<CurveShape> en = curveShapes();
        QCOMPARE(en.size(), 5);
        QCOMPARE(en.at(0).name, QStringLiteral("Operator"));
        QCOMPARE(en.at(4).name, QStringLiteral("Constant speed"));
        QCOMPARE(en.at(3).curve, (Curve{0.6, 0, 0.85, 0.7}));
        QCOMPARE(en.at(2).description, QStringLiteral("Gets going early and lands carefully"));
        setLanguage(Japanese);
        const QList<CurveShape> &ja = curveShapes();
        QCOMPARE(ja.at(0).name, QStringLiteral("カメラマン"));
        QCOMPARE(ja.at(1).description, QStringLiteral("加速と減速が同じ長さ"));
        // Only the texts follow the language; the order and the curves do not.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ja.at(i).curve, en.at(i).curve);
        // The copy taken before the switch keeps its language.
        QCOMPARE(en.at(0).name, QStringLiteral("Operator"));
    }
};

QTEST_GUILESS_MAIN(TestCurve)
#include "tst_curve.moc"
