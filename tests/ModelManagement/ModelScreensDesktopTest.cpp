// Screenshots of the model screens on the real X server, in the dark theme: the download sheet
// with one download running and one failed, each type of the Models tab, and the picker. Each is
// saved under build/screenshots and checked for content and the accent colour.

#include "ModelScreensWorld.h"

#include "Base/Theme.h"
#include "UI/ModelManagement/LLMModelSelectorView.h"
#include "UI/ModelManagement/ModelDownloadView.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "UI/ModelManagement/ModelsRedesignView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "Screenshots.h"
#include <QScrollArea>

using namespace std::chrono_literals;

namespace {
void shootAndCheck(QWidget& widget, const QString& name)
{
    TestSupport::pump(300ms);
    const QImage image = widget.grab().toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + "/" + name + ".png"));
    const Screenshots::Measure m(image, Color::accent());
    EXPECT_GT(m.distinctColours, 20) << name.toStdString() << ": blank";
    EXPECT_LT(m.meanLuma, 90) << name.toStdString() << ": not the dark theme";
    EXPECT_GT(m.accentPixels, 30) << name.toStdString() << ": no accent colour";
}
}

class ModelScreensDesktop : public ModelScreensWorld {
protected:
    void SetUp() override
    {
        ModelScreensWorld::SetUp();
        Theme::applyAppearance(*qApp, "dark");
    }
};

TEST_F(ModelScreensDesktop, ScreenshotsOfTheSheetTheTabsAndThePicker)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    server.setMode(kWhisperRepo, "ggml-small.bin", HubTestServer::Mode::stall, 240000);
    server.setMode(kWhisperRepo, "ggml-large-v3-turbo.bin", HubTestServer::Mode::notFound);
    state->modelSelection().setSelectedSTTModel("whisper-small-mlx");

    ModelDownloadView sheet(ModelSheets::dependenciesOf(*state));
    sheet.show();
    ASSERT_TRUE(click(sheet, "download:whisper-small-mlx"));
    ASSERT_TRUE(waitForLabel(sheet, "percent:whisper-small-mlx", [](const QString& t) { return t != "0%"; }));
    ASSERT_TRUE(click(sheet, "expand:Speech-to-Text"));
    ASSERT_TRUE(click(sheet, "download:whisper-large-v3-turbo"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return find(sheet, "failure:whisper-large-v3-turbo") != nullptr; }, 10s));
    shootAndCheck(sheet, "model-download-sheet");
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(find(sheet, "failure:whisper-large-v3-turbo"), 0, 150);
    shootAndCheck(sheet, "model-download-sheet-failed");

    ModelsRedesignView tab(ModelSheets::dependenciesOf(*state));
    tab.resize(1100, 760);
    tab.show();
    for (ModelCategory c : {ModelCategory::stt, ModelCategory::tts, ModelCategory::llm}) {
        tab.setSelectedCategory(c);
        shootAndCheck(tab, "models-tab-" + ModelCategoryInfo::rawValue(c).toLower().replace(' ', '-'));
    }
    LLMModelSelectorView picker(ModelSheets::dependenciesOf(*state));
    picker.show();
    shootAndCheck(picker, "llm-model-picker");
}
