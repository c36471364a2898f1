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

// Followed by the path of the finished temporary file: the target was not there when the
// export began, and a file that appeared there meanwhile is kept.
inline constexpr const WCHAR* kAppearedMeanwhile =
    WL_TEXT("出力中に保存先に別のファイルができたため、そのファイルを残しました。\n動画は次の場所にあります：");
// Followed by the first temporary name's path, then kNoFreeNameEnd.
inline constexpr const WCHAR* kNoFreeName =
    WL_TEXT("保存先の横の一時ファイルの名前がすべて使われているため、出力を開始できません。\n使われている名前：");
inline constexpr const WCHAR* kNoFreeNameEnd =
    WL_TEXT(" と、その -1 から -99 まで\n途中で終わった出力のファイルを移すか削除してください。");

// Followed by the target path's length in characters, then kPathTooLongEnd.
inline constexpr const WCHAR* kPathTooLong =
    WL_TEXT("保存先のパスが長すぎるため、出力中の一時ファイルを作れません。\n保存先のパスの長さ：");
inline constexpr const WCHAR* kPathTooLongEnd =
    WL_TEXT(" 文字（一時ファイルの名前は 259 文字までです）\n短い名前のフォルダーに保存してください。");

inline constexpr const WCHAR* kNoticeCaption = WL_TEXT("お知らせ");
// Followed by the path of the newest unfinished file that does not play.
inline constexpr const WCHAR* kUnplayableKept =
    WL_TEXT("途中で終わった出力のファイル（再生できません）が見つかりました。\n次の場所に残してあります：");
// Followed by their number, then kUnplayableRemovedEnd.
inline constexpr const WCHAR* kUnplayableRemoved = WL_TEXT("\nそれより古い再生できないファイルを削除しました：");
inline constexpr const WCHAR* kUnplayableRemovedEnd = WL_TEXT(" 個");

}  // namespace export_messages
