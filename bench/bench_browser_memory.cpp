// The folder browser's memory per entry: the whole program (offscreen),
// started on an empty folder, lists a folder of N small generated photos
// until every thumbnail is in the list; its peak resident size over the
// peak before the listing, in KB per entry, with the time to the complete
// list and to the last thumbnail. Each count runs in a process of its own.
//
// Usage: bench_browser_memory [count]   (without: 5000, then 20000)
#include "BenchProgram.h"
#include "BrowseDlg.h"
#include "ChildBrowseView.h"
#include "PixmendApp.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        for (const char* count : {"5000", "20000"})
            if (std::system(("'" + self + "' " + count).c_str()) != 0)
                return 1;
        return 0;
    }
    const int count = std::atoi(argv[1]);
    testjpeg::TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "photos");
    const std::vector<uint8_t> photo = testjpeg::Encode(testjpeg::MakePattern(320, 240));
    for (int i = 0; i < count; ++i)
        testjpeg::WriteFile(dir / "photos" / ("IMG_" + std::to_string(100000 + i) + ".jpg"), photo);
    // The profile and home of this run only.
    qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
    bench::UseOffscreenPlatform();
    QApplication qapp(argc, argv);
    CPixmendApp app;
    if (!app.InitInstance({QString::fromStdString((dir / "empty").string())}) || !app.GetBrowser())
        return 1;
    const long emptyKb = bench::PeakRssKb();
    CChildBrowseView& browser = *app.GetBrowser();
    CBrowseDlg& list = browser.GetBrowseDlg();
    const auto t0 = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    app.ChangeFolder(QString::fromStdString((dir / "photos").string()), 0);
    while (!browser.IsListingComplete() || list.GetItemCount() != count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double listMs = since();
    // Every item once, from the last: each one waits for its thumbnail.
    for (int left = count; left > 0;) {
        if (list.GetModel()->HasThumbnail(left - 1))
            --left;
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double thumbsMs = since();
    const long peakKb = bench::PeakRssKb();
    std::printf("%6d entries: peak %4ld MB (empty program %ld MB), %4.1f KB per entry; listed in %4.0f ms, "
                "thumbnails in %5.0f ms\n",
                count, peakKb / 1024, emptyKb / 1024, double(peakKb - emptyKb) / std::max(count, 1), listMs, thumbsMs);
    app.ExitInstance(0);
    return 0;
}
