// Writes an LHA archive through libjlha-java, for the methods, levels and
// operating-system ids that the jlha command cannot choose.
// Usage: java MakeLha OUT METHOD LEVEL OSID NAME=FILE...
import java.io.FileOutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Date;
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

public class MakeLha {
    public static void main(String[] args) throws Exception {
        String method = args[1];
        int level = Integer.parseInt(args[2]);
        byte osId = (byte) args[3].charAt(0);
        try (LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]))) {
            for (int i = 4; i < args.length; i++) {
                String[] pair = args[i].split("=", 2);
                byte[] data = Files.readAllBytes(Paths.get(pair[1]));
                // A fixed date keeps the archives the same from run to run.
                LhaHeader header = new LhaHeader(pair[0], new Date(1262347200000L));
                header.setCompressMethod(method);
                header.setHeaderLevel(level);
                header.setOSID(osId);
                out.putNextEntry(header);
                out.write(data);
                out.closeEntry();
            }
        }
    }
}
