#pragma once
// The texts of the export's message boxes, byte for byte what the user sees; the tests
// and the Wine checks compare what was shown with these.
#include "wchar_type.h"

namespace export_messages {

inline constexpr const WCHAR* kErrorCaption = WL_TEXT("エラー");
inline constexpr const WCHAR* kStartup = WL_TEXT(
    "動画の出力を開始できません。(エンコーダー初期化失敗)\n"
    "（動画の画質や、音声ビットレート、FPSを変更してみてください）");
inline constexpr const WCHAR* kSetup = WL_TEXT(
    "動画の出力を開始できません。非対応の設定の組み合わせです。\n"
    "（動画の画質や、音声ビットレート、FPSを変更してみてください）");
// Followed by the path of the finished temporary file.
inline constexpr const WCHAR* kNotReplaced =
    WL_TEXT("出力した動画で保存先のファイルを置き換えられませんでした。\n動画は次の場所にあります：");

}  // namespace export_messages
