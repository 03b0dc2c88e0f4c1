/*
 * Builds the catalogues of what a deck's keys and dials can do, as ids with labels in the current
 * language. A layout refers to an action by its id alone, which the deck controller compares or
 * hands to its callbacks, so an id changed here must change there too. The lists are built afresh
 * at each call, so the labels can follow a change of language. actionLabel() searches the key
 * catalogue only.
 */
#include "deck/actions.h"

#include "model/bilingual.h"
#include "model/channels.h"

namespace kr::deck {

const QString &noAction()
{
    static const QString none = QStringLiteral("none");
    return none;
}

QList<Action> keyActions()
{
    QList<Action> list;
    QString group;
    // group is captured by reference and read at each call, so a heading must be set before the
    // entries that belong under it.
    const auto add = [&](const QString &id, const QString &label) {
        list.append(Action{id, group, label});
    };
    // A numbered family: the prefix and the number without leading zeros.
    const auto family = [&](const QString &prefix, int count, const char *english,
                            const char *japanese) {
        // With the prefix "preset" and a count of 32 this gives preset1 to preset32; both texts
        // need a %1 for the number.
        for (int n = 1; n <= count; ++n)
            add(prefix + QString::number(n), bilingual(english, japanese).arg(n));
    };

    group = bilingual("Run", "実行");
    add("go", bilingual("Run / next step of run mode", "実行／実行モードの次の操作"));
    add("cue", bilingual("Go to start", "スタート位置へ"));
    add("stop", bilingual("Stop all cameras", "すべて停止"));
    add("reverse", bilingual("Reverse", "リバース"));
    add("reverseNext", bilingual("Reverse next", "リバースネクスト"));
    add("runMode", bilingual("Preset run mode on / off", "プリセット実行モードの入／切"));
    add("touch", bilingual("Touch to move on / off", "さわって動かすの入／切"));

    group = bilingual("Presets", "プリセット");
    add("presetPrev", bilingual("Previous preset", "前のプリセット"));
    add("presetNext", bilingual("Next preset", "次のプリセット"));
    family("preset", 32, "Choose preset %1", "プリセット %1 を選ぶ");

    group = bilingual("Cameras", "カメラ");
    add("cameraPrev", bilingual("Previous camera", "前のカメラ"));
    add("cameraNext", bilingual("Next camera", "次のカメラ"));
    family("camera", 8, "Choose camera %1", "カメラ %1 を選ぶ");

    group = bilingual("Quick positions", "クイックポジション");
    add("quickStore", bilingual("Store (then press a number)", "記憶（続けて番号を押す）"));
    family("quick", 40, "Quick position %1", "クイックポジション %1");

    group = bilingual("Move the camera (hold)", "カメラを動かす（押している間）");
    add("panLeft", bilingual("Pan left", "左へパン"));
    add("panRight", bilingual("Pan right", "右へパン"));
    add("tiltUp", bilingual("Tilt up", "上へチルト"));
    add("tiltDown", bilingual("Tilt down", "下へチルト"));
    add("zoomIn", bilingual("Zoom in", "ズームイン"));
    add("zoomOut", bilingual("Zoom out", "ズームアウト"));
    add("focusNear", bilingual("Focus near", "フォーカスを近くへ"));
    add("focusFar", bilingual("Focus far", "フォーカスを遠くへ"));

    group = bilingual("Camera functions", "カメラの機能");
    add("home", bilingual("Home position", "ホームに戻る"));
    add("af", bilingual("Auto focus", "オートフォーカス"));
    add("mf", bilingual("Manual focus", "マニュアルフォーカス"));
    add("irisUp", bilingual("Iris +1", "アイリス ＋1"));
    add("irisDown", bilingual("Iris \u22121", "アイリス \u22121"));
    add("addPoint", bilingual("Add current position as a point", "今の位置を点として追加"));

    // The controller handles these two ids itself and does not pass them to its key callback.
    group = bilingual("Pages", "ページ");
    add("pagePrev", bilingual("Previous page", "前のページ"));
    add("pageNext", bilingual("Next page", "次のページ"));
    return list;
}

QList<Action> dialActions()
{
    QList<Action> list;
    list.append(Action{noAction(), QString(), bilingual("Nothing", "なし")});
    // The id carries the channel's index, so a reordering of the channels would make an existing
    // ch3 mean another one.
    for (int ch = 0; ch < ChannelCount; ++ch)
        list.append(Action{QString("ch%1").arg(ch), QString(), channelName(ch)});
    list.append(Action{"preset", QString(), bilingual("Choose the preset", "プリセットを選ぶ")});
    list.append(Action{"camera", QString(), bilingual("Choose the camera", "カメラを選ぶ")});
    return list;
}

// Builds the whole catalogue and searches it from the start. Dial ids such as ch0, and the id of
// noAction(), are not in it and end in the fallback.
QString actionLabel(const QString &id)
{
    for (const Action &a : keyActions()) {
        if (a.id == id)
            return a.label;
    }
    return bilingual("Nothing", "なし");
}

} // namespace kr::deck
