// The Java wrapper entry points: construction, the parameter accessors, sharing through
// SetParameters, and the null-argument report.
import morva.X3DPDF_Reader;
import morva.X3DPDF_ReaderParameters;
import morva.X3DPDF_Writer;
import morva.X3DPDF_WriterParameters;

public class WrapperTest {
    private static int passed = 0;
    private static int failed = 0;

    private static void check(boolean condition, String what) {
        if (condition) {
            ++passed;
        } else {
            ++failed;
            System.out.println("FAILED: " + what);
        }
    }

    private static void expectNullPointer(Runnable call, String message) {
        try {
            call.run();
            check(false, "a null argument raises: " + message);
        } catch (NullPointerException e) {
            check(message.equals(e.getMessage()), "null-argument text \"" + e.getMessage() + "\"");
        }
    }

    public static void main(String[] args) {
        System.loadLibrary("MorvaX3DPDFJava");

        X3DPDF_WriterParameters defaults = new X3DPDF_WriterParameters();
        check(defaults.PaperSize() == X3DPDF_WriterParameters.PaperSizeType.A4, "default paper size A4");
        check(defaults.PaperOrientation() == X3DPDF_WriterParameters.PaperOrientationType.Landscape,
              "default orientation");
        check(defaults.GeneratePreview() && defaults.AddWatermark(), "preview and watermark on by default");

        // The writer and the handle given to SetParameters share one object.
        X3DPDF_Writer writer = new X3DPDF_Writer();
        X3DPDF_WriterParameters shared = new X3DPDF_WriterParameters();
        writer.SetParameters(shared);
        shared.SetPaperSize(X3DPDF_WriterParameters.PaperSizeType.A2);
        check(writer.Parameters().PaperSize() == X3DPDF_WriterParameters.PaperSizeType.A2, "shared paper size");
        writer.Parameters().SetGeneratePreview(false);
        check(!shared.GeneratePreview(), "a flag set through the writer is seen through the handle");
        shared.SetAddWatermark(false);
        shared.SetAddWatermark(true);
        check(writer.Parameters().AddWatermark(), "flag back on");

        // A null argument is reported and the writer keeps its parameters.
        expectNullPointer(() -> writer.SetParameters(null), "morva::X3DPDF_WriterParameters & is null");
        check(writer.Parameters().PaperSize() == X3DPDF_WriterParameters.PaperSizeType.A2,
              "the writer is unchanged after a null argument");

        X3DPDF_Reader reader = new X3DPDF_Reader();
        reader.SetParameters(new X3DPDF_ReaderParameters());
        check(reader.Parameters() != null, "reader parameters");
        expectNullPointer(() -> reader.SetParameters(null), "morva::X3DPDF_ReaderParameters & is null");

        writer.delete();
        reader.delete();
        shared.delete();
        defaults.delete();

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
