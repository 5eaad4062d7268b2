#include "UI/Meetings/SpeakerCountSheet.h"

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Meetings/MeetingScreenRules.h"
#include "UI/Meetings/MeetingWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace MeetingWidgets;
namespace Rules = MeetingScreenRules;

namespace {
/// A quick pick: the accent colour behind white text while chosen, the control colour otherwise.
class PickButton : public QPushButton {
public:
    PickButton(int value, QWidget* parent) : QPushButton(QString::number(value), parent)
    {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(13, QFont::Medium));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("88")) + 24, QFontMetrics(font()).height() + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        ScreenWidgets::fillRounded(p, QRectF(rect()), 8, isChecked() ? accent() : controlBackground());
        p.setPen(isChecked() ? QColor(Qt::white) : Theme::themeTextSecondary());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}

SpeakerCountSheet::SpeakerCountSheet(int detected, int count, QWidget* parent) : QDialog(parent), m_detected(detected), m_count(count)
{
    setObjectName(QStringLiteral("speakerCountSheet"));
    setWindowTitle(QStringLiteral("Adjust Speaker Count"));
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(new MeetingGradientSymbol(QStringLiteral("person.2.badge.gearshape.fill"), 40, this), 0, Qt::AlignHCenter);
    header->addWidget(label(QStringLiteral("Adjust Speaker Count"), Theme::font(20, QFont::DemiBold, Theme::FontDesign::Rounded),
                            Theme::themeTextPrimary(), this),
                      0, Qt::AlignHCenter);
    QLabel* explanation = label(QStringLiteral("Specify how many people were actually in this meeting for better speaker identification"),
                                Theme::font(14, QFont::Normal), Theme::themeTextSecondary(), this, true);
    explanation->setAlignment(Qt::AlignCenter);
    header->addWidget(explanation);
    column->addLayout(header);

    auto* comparison = new QHBoxLayout;
    comparison->setSpacing(32);
    comparison->addStretch(1);
    auto number = [this](const QString& caption, const QString& value, const QColor& color, QLabel** out) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(label(caption, Theme::font(12, QFont::Medium), muted(), this), 0, Qt::AlignHCenter);
        QLabel* v = label(value, Theme::font(32, QFont::Bold, Theme::FontDesign::Rounded), color, this);
        box->addWidget(v, 0, Qt::AlignHCenter);
        if (out)
            *out = v;
        return box;
    };
    comparison->addLayout(number(QStringLiteral("Detected"), QString::number(detected), Theme::themeTextSecondary(), nullptr));
    comparison->addWidget(symbol(QStringLiteral("arrow.right"), muted(), 20, this));
    comparison->addLayout(number(QStringLiteral("Correct"), QString::number(count), accent(), &m_correct));
    m_correct->setObjectName(QStringLiteral("correct"));
    comparison->addStretch(1);
    column->addLayout(comparison);

    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(8);
    m_decrease = new SymbolButton(QStringLiteral("minus.circle.fill"), [this] { return m_count > Rules::kMinSpeakers ? accent() : muted(); }, 32, this);
    m_decrease->setAccessibleName(QStringLiteral("Fewer speakers"));
    m_increase = new SymbolButton(QStringLiteral("plus.circle.fill"), [this] { return m_count < Rules::kMaxSpeakers ? accent() : muted(); }, 32, this);
    m_increase->setAccessibleName(QStringLiteral("More speakers"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(Rules::kMinSpeakers, Rules::kMaxSpeakers);
    m_slider->setFixedWidth(200);
    m_slider->setAccessibleName(QStringLiteral("Speaker count"));
    QPalette tint = m_slider->palette();
    tint.setColor(QPalette::Highlight, accent());
    m_slider->setPalette(tint);
    stepper->addStretch(1);
    stepper->addWidget(m_decrease);
    stepper->addWidget(m_slider);
    stepper->addWidget(m_increase);
    stepper->addStretch(1);
    column->addLayout(stepper);
    connect(m_decrease, &QAbstractButton::clicked, this, [this] { setCount(Rules::decreased(m_count)); });
    connect(m_increase, &QAbstractButton::clicked, this, [this] { setCount(Rules::increased(m_count)); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (v != m_count)
            setCount(v);
    });

    auto* picks = new QHBoxLayout;
    picks->setSpacing(12);
    picks->addStretch(1);
    for (int k : Rules::quickPicks()) {
        auto* pick = new PickButton(k, this);
        connect(pick, &QPushButton::clicked, this, [this, k] { setCount(k); });
        picks->addWidget(pick);
        m_picks << pick;
    }
    picks->addStretch(1);
    column->addLayout(picks);

    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(symbol(QStringLiteral("info.circle"), muted(), 12, this), 0, Qt::AlignTop);
    note->addWidget(label(QStringLiteral("This will re-process the audio with the specified speaker count"), Theme::font(11, QFont::Normal), muted(), this, true), 1);
    column->addLayout(note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    auto* cancel = new MeetingButton(QStringLiteral("Cancel"), QString(), SecondaryButtonStyle{}, this);
    auto* reidentify = new MeetingButton(QStringLiteral("Re-identify Speakers"), QStringLiteral("waveform.badge.magnifyingglass"), PrimaryButtonStyle{}, this);
    m_reidentify = reidentify;
    cancel->setCompact(true);
    reidentify->setCompact(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_reidentify);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reidentify, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
    // Tall enough for the wrapped explanation at this width.
    if (const int height = heightForWidth(width()); height > 0)
        setFixedHeight(height);
}

void SpeakerCountSheet::setCount(int count)
{
    m_count = count;
    refresh();
}

int SpeakerCountSheet::highlightedPick() const
{
    for (QPushButton* pick : m_picks)
        if (pick->isChecked())
            return pick->text().toInt();
    return -1;
}

void SpeakerCountSheet::refresh()
{
    m_correct->setText(QString::number(m_count));
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(std::clamp(m_count, Rules::kMinSpeakers, Rules::kMaxSpeakers));
    }
    m_decrease->setEnabled(m_count >= 3);
    m_decrease->setToolTip(m_count >= 3 ? QStringLiteral("One speaker fewer") : QStringLiteral("At least 2 speakers are re-identified"));
    m_increase->setEnabled(m_count <= 19);
    m_increase->setToolTip(m_count <= 19 ? QStringLiteral("One speaker more") : QStringLiteral("At most 20 speakers are re-identified"));
    m_decrease->update();
    m_increase->update();
    for (QPushButton* pick : m_picks)
        pick->setChecked(pick->text().toInt() == m_count);
}

#include "moc_SpeakerCountSheet.cpp"
