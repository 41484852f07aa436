/*
 * Maps each PrintFailure to the message shown on the failure panel. Only PartlyPrinted puts the
 * number of labels into its text. Printer, and any value outside the enum, ends up with the
 * closing text after the switch.
 */
#include "PrintFailure.h"

std::wstring PrintFailureText(PrintFailure failure, int labelsPrinted)
{
    switch (failure) {
    case PrintFailure::PartlyPrinted:
        // labelsPrinted comes straight from the caller; it is formatted as a decimal number, so 3
        // reads "3" in the message.
        return L"打印失败，已打印" + std::to_wstring(labelsPrinted) +
               L"张标签，请检查打印器纸张、电源是否正常，重试将继续打印剩余标签！";
    case PrintFailure::RefusedPage:
        return L"打印失败，当前页面不能打印二维码！";
    case PrintFailure::Copies:
        return L"打印失败，打印份数不正确！";
    case PrintFailure::Address:
        return L"打印失败，二维码下载地址不正确！";
    case PrintFailure::Download:
        return L"下载二维码失败！";
    case PrintFailure::Archive:
        return L"打印失败，二维码压缩包已损坏！";
    case PrintFailure::EntriesLeftOut:
        return L"打印失败，压缩包中有无法解压的文件！";
    case PrintFailure::ImageTooLarge:
        return L"打印失败，二维码图片尺寸过大！";
    case PrintFailure::NothingToPrint:
        return L"打印失败，压缩包中没有二维码图片！";
    case PrintFailure::Printer:
        // Printer leaves the switch on purpose, so it shares the fallback text that sends the
        // teacher to the paper and power.
        break;
    }
    return L"打印失败，请检查打印器纸张、电源是否正常！";
}
